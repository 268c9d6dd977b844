// The 39 exports of the Kevra camera-access interface as one list, for programs that load the
// driver library at run time: X(name) for each, in the order of the public header.
#pragma once

// Names the driver library's exports once, so that code needing one item per export can be
// generated from a single list. A user defines a one-argument macro, passes it as X and undefines
// it afterwards. kevra::Library does this twice: in its class body to declare a function pointer
// per name, and in its constructor to look each name up in the loaded library. Both expansions
// therefore agree in names and order, and an edit of the list cannot leave a pointer without its
// lookup.
#define KEVRA_FOR_EACH_EXPORT(X)                                                                   \
    X(pl_kevra_init)                                                                               \
    X(pl_kevra_uninit)                                                                             \
    X(pl_kevra_get_ver)                                                                            \
    X(pl_ddi_get_ver)                                                                              \
    X(pl_cam_get_total)                                                                            \
    X(pl_cam_get_name)                                                                             \
    X(pl_cam_open)                                                                                 \
    X(pl_cam_close)                                                                                \
    X(pl_cam_check)                                                                                \
    X(pl_cam_get_diags)                                                                            \
    X(pl_error_code)                                                                               \
    X(pl_error_message)                                                                            \
    X(pl_get_param)                                                                                \
    X(pl_set_param)                                                                                \
    X(pl_get_enum_param)                                                                           \
    X(pl_enum_str_length)                                                                          \
    X(pl_exp_init_seq)                                                                             \
    X(pl_exp_uninit_seq)                                                                           \
    X(pl_exp_setup_seq)                                                                            \
    X(pl_exp_start_seq)                                                                            \
    X(pl_exp_check_status)                                                                         \
    X(pl_exp_abort)                                                                                \
    X(pl_exp_finish_seq)                                                                           \
    X(pl_exp_get_driver_buffer)                                                                    \
    X(pl_exp_setup_cont)                                                                           \
    X(pl_exp_set_cont_mode)                                                                        \
    X(pl_exp_start_cont)                                                                           \
    X(pl_exp_stop_cont)                                                                            \
    X(pl_exp_check_cont_status)                                                                    \
    X(pl_exp_get_latest_frame)                                                                     \
    X(pl_exp_get_oldest_frame)                                                                     \
    X(pl_exp_unlock_oldest_frame)                                                                  \
    X(pl_buf_init)                                                                                 \
    X(pl_buf_uninit)                                                                               \
    X(pl_buf_alloc)                                                                                \
    X(pl_buf_free)                                                                                 \
    X(pl_buf_get_img_ptr)                                                                          \
    X(pl_buf_get_img_size)                                                                         \
    X(pl_buf_get_img_handle)
