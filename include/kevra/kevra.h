/* Kevra camera-access interface: the 39 exports of the Brantis driver library. */
#ifndef KEVRA_KEVRA_H
#define KEVRA_KEVRA_H

#include <stdint.h>

/* Calling convention: stdcall on 32-bit Windows (callee removes its arguments),
   the platform's default everywhere else. */
#if defined(_WIN32) && !defined(_WIN64)
#define KEVRA_CALL __stdcall
#else
#define KEVRA_CALL
#endif

/* Only the driver itself defines KEVRA_BUILDING_LIBRARY. On Windows the export table
   comes from KevraBrantis.def (undecorated names at fixed ordinals). */
#if defined(KEVRA_BUILDING_LIBRARY) && !defined(_WIN32)
#define KEVRA_API __attribute__((visibility("default")))
#else
#define KEVRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Boolean result of every export but pl_error_code: all bits set for success, 0 for
   failure. Test it for non-zero. */
typedef int32_t kv_bool;
#define KV_TRUE ((kv_bool)-1)
#define KV_FALSE ((kv_bool)0)

/* The one camera's handle, as pl_cam_open hands it out. */
#define KEVRA_CAMERA_HANDLE 1
#define KEVRA_CAMERA_NAME "Brantis"

/* Region of interest, in unbinned CCD pixels; ends are inclusive. 12 bytes. */
typedef struct ExposureRegion {
    uint16_t SerialStart;   /* first column, 0-based */
    uint16_t SerialEnd;     /* last column */
    uint16_t SerialBin;     /* columns per binned pixel */
    uint16_t ParallelStart; /* first row, 0-based */
    uint16_t ParallelEnd;   /* last row */
    uint16_t ParallelBin;   /* rows per binned pixel */
} ExposureRegion;

/* Parameter ids: the top byte is the value type, the next byte the class
   (0 driver, 2 camera), the low 16 bits the number. */
#define KEVRA_PARAM_TYPE(id) ((uint32_t)(id) >> 24)
enum KevraParamType {
    KevraTypeInt16 = 1,    /* signed 16-bit integer */
    KevraTypeUns16 = 6,    /* unsigned 16-bit integer */
    KevraTypeUns32 = 7,    /* unsigned 32-bit integer */
    KevraTypeEnum = 9,     /* enumerated: signed 32-bit value */
    KevraTypeBoolean = 11, /* one byte, 0 or 1 */
    KevraTypeText = 13     /* NUL-terminated text */
};

#define AdcBitsParam 0x010201FFu
#define GainIndexParam 0x01020200u
#define SpeedTableIndexParam 0x01020201u
#define DriverVersionParam 0x06000002u
#define RetryCountParam 0x06000003u
#define TimeoutParam 0x06000004u
#define PreScanParam 0x06020037u
#define PostScanParam 0x06020038u
#define ParallelSizeParam 0x06020039u
#define SerialSizeParam 0x0602003Au
#define ClearCountParam 0x06020061u
#define PreampOnDelayParam 0x060201F6u
#define PreflashDelayParam 0x060201F7u
#define PixelTimeParam 0x06020204u
#define ShutterCloseDelayParam 0x06020207u
#define ShutterOpenDelayParam 0x06020208u
#define PreampOffDelayParam 0x070201FBu
#define MppCapabilityParam 0x090200E0u
#define ShutterModeParam 0x09020209u
#define ClearModeParam 0x0902020Bu
#define ClockModeParam 0x0902020Cu
#define ExposureModeParam 0x09020217u
#define FrameTransferParam 0x0B0201FDu
#define CcdNameParam 0x0D020081u

/* Room the value pointer of CcdNameParam must offer: 16 characters and the NUL. */
#define KEVRA_CCD_NAME_SIZE 17

/* Attributes of pl_get_param. */
enum KevraAttribute {
    AttrCurrent = 0,  /* current value, in the parameter's type */
    AttrCount = 1,    /* uint32 */
    AttrMin = 3,      /* the parameter's type */
    AttrMax = 4,      /* the parameter's type */
    AttrAccess = 7,   /* int16, one of KevraAccess */
    AttrAvailable = 8 /* int16: -1 supported, 0 not */
};

enum KevraAccess { AccessNone = 0, AccessReadOnly = 1, AccessReadWrite = 2 };

/* Exposure modes of pl_exp_setup_seq. */
enum KevraExposureMode { ExposureTimed = 0, ExposureGated = 1 };

/* Status values of pl_exp_check_status. */
enum KevraStatus { StatusInProgress = 1, StatusComplete = 3 };

/* Error codes that this driver produces (pl_error_code). */
enum KevraErrorCode {
    c0_unknown_error = 1,
    ddi_cant_open_driver = 6, /* pl_kevra_init: no access to the card's ports */
    ddi_board_not_found = 13, /* no card answers at the configured address */
    ddi_mem_alloc_failed = 15,
    c0_invalid_handle = 116,
    c0_cam_never_opened = 118,
    c0_cam_reserved = 119, /* pl_kevra_init: another process drives the card */
    c0_cam_timeout = 125,
    c0_cam_name_out_of_rng = 128,
    c0_cam_name_not_found = 129,
    c0_null_pointer = 135, /* a null pointer where the export needs memory */
    c0_no_img_data = 163,  /* the frame's data never came */
    c0_exp_fifo_overflow = 165,
    c0_exp_missing_data = 169, /* the frame's data ended early or stopped */
    c0_open_mode_unavail = 170,
    c0_kevra_not_inited = 195, /* no successful pl_kevra_init (or pl_kevra_uninit since) */
    c2_unknown_error = 2000,
    c2_failed_to_set_value = 2003,
    c2_null_pointer = 2006,       /* the parameter exports' null pointer */
    c2_index_out_of_range = 2020, /* pl_exp_abort: a mode outside the table */
    c2_addr_out_of_range = 2023,  /* pl_kevra_init: Address is not a card address */
    c3_exp_no_data_acq = 3004,    /* status of a sequence never started */
    c3_rgn_max_exceeded = 3010,
    c3_rgn_outside_ccd_dimens = 3013,
    c3_rgn_invalid_num = 3015,
    c3_exp_mode_not_supported = 3026,
    c3_illegal_buffer_size = 3027,
    c3_frame_not_returned = 3029, /* status of an aborted sequence */
    c3_unknown_error = 3052,
    c04_no_free_buffer_handles = 4002,
    c04_invalid_image_handle = 4008,
    c04_invalid_buffer_handle = 4009,
    c04_invalid_exposure_number = 4012,
    c04_invalid_time = 4013,
    ccl_script_is_not_valid = 32002,
    ccl_invalid_serial_binning = 32004
};

/* Library entry and camera state */
KEVRA_API kv_bool KEVRA_CALL pl_kevra_init(void);
KEVRA_API kv_bool KEVRA_CALL pl_kevra_uninit(void);
KEVRA_API kv_bool KEVRA_CALL pl_kevra_get_ver(uint16_t *version);
KEVRA_API kv_bool KEVRA_CALL pl_ddi_get_ver(uint16_t *version);
KEVRA_API kv_bool KEVRA_CALL pl_cam_get_total(int16_t *count);
KEVRA_API kv_bool KEVRA_CALL pl_cam_get_name(int16_t index, char *name);
KEVRA_API kv_bool KEVRA_CALL pl_cam_open(const char *name, int16_t *handle, int16_t open_mode);
KEVRA_API kv_bool KEVRA_CALL pl_cam_close(int16_t handle);
KEVRA_API kv_bool KEVRA_CALL pl_cam_check(int16_t handle);
KEVRA_API kv_bool KEVRA_CALL pl_cam_get_diags(int16_t handle);
KEVRA_API int16_t KEVRA_CALL pl_error_code(void);
KEVRA_API kv_bool KEVRA_CALL pl_error_message(int16_t code, char *text);

/* Parameters */
KEVRA_API kv_bool KEVRA_CALL pl_get_param(int16_t handle, uint32_t param_id, int16_t attribute,
                                          void *value);
KEVRA_API kv_bool KEVRA_CALL pl_set_param(int16_t handle, uint32_t param_id, void *value);
KEVRA_API kv_bool KEVRA_CALL pl_get_enum_param(int16_t handle, uint32_t param_id, uint32_t index,
                                               int32_t *value, char *description,
                                               uint32_t description_length);
KEVRA_API kv_bool KEVRA_CALL pl_enum_str_length(int16_t handle, uint32_t param_id, uint32_t index,
                                                uint32_t *length);

/* Acquisition sequence */
KEVRA_API kv_bool KEVRA_CALL pl_exp_init_seq(void);
KEVRA_API kv_bool KEVRA_CALL pl_exp_uninit_seq(void);
KEVRA_API kv_bool KEVRA_CALL pl_exp_setup_seq(int16_t handle, uint16_t frame_count,
                                              uint16_t region_count, const ExposureRegion *regions,
                                              int16_t exposure_mode, uint32_t exposure_time,
                                              uint32_t *byte_count);
KEVRA_API kv_bool KEVRA_CALL pl_exp_start_seq(int16_t handle, void *buffer);
KEVRA_API kv_bool KEVRA_CALL pl_exp_check_status(int16_t handle, int16_t *status,
                                                 uint32_t *byte_count);
KEVRA_API kv_bool KEVRA_CALL pl_exp_abort(int16_t handle, int16_t abort_mode);
KEVRA_API kv_bool KEVRA_CALL pl_exp_finish_seq(int16_t handle, void *reserved1, int16_t reserved2);
KEVRA_API kv_bool KEVRA_CALL pl_exp_get_driver_buffer(int16_t handle, void **reserved1,
                                                      uint32_t *reserved2);

/* Operations this camera does not offer: each fails with a fixed code (or, for
   pl_buf_init and pl_buf_uninit, succeeds without doing anything). */
KEVRA_API kv_bool KEVRA_CALL pl_exp_setup_cont(int16_t handle, uint16_t reserved1,
                                               const ExposureRegion *reserved2, int16_t reserved3,
                                               uint32_t reserved4, uint32_t *reserved5,
                                               int16_t reserved6);
KEVRA_API kv_bool KEVRA_CALL pl_exp_set_cont_mode(int16_t handle, int16_t reserved1);
KEVRA_API kv_bool KEVRA_CALL pl_exp_start_cont(int16_t handle, void *reserved1, uint32_t reserved2);
KEVRA_API kv_bool KEVRA_CALL pl_exp_stop_cont(int16_t handle, int16_t reserved1);
KEVRA_API kv_bool KEVRA_CALL pl_exp_check_cont_status(int16_t handle, int16_t *reserved1,
                                                      uint32_t *reserved2, uint32_t *reserved3);
KEVRA_API kv_bool KEVRA_CALL pl_exp_get_latest_frame(int16_t handle, void **reserved1);
KEVRA_API kv_bool KEVRA_CALL pl_exp_get_oldest_frame(int16_t handle, void **reserved1);
KEVRA_API kv_bool KEVRA_CALL pl_exp_unlock_oldest_frame(int16_t handle);
KEVRA_API kv_bool KEVRA_CALL pl_buf_init(void);
KEVRA_API kv_bool KEVRA_CALL pl_buf_uninit(void);
KEVRA_API kv_bool KEVRA_CALL pl_buf_alloc(int16_t *reserved1, int16_t reserved2, int16_t reserved3,
                                          int16_t reserved4, const ExposureRegion *reserved5);
KEVRA_API kv_bool KEVRA_CALL pl_buf_free(int16_t reserved1);
KEVRA_API kv_bool KEVRA_CALL pl_buf_get_img_ptr(int16_t reserved1, void **reserved2);
KEVRA_API kv_bool KEVRA_CALL pl_buf_get_img_size(int16_t reserved1, int16_t *reserved2,
                                                 int16_t *reserved3);
KEVRA_API kv_bool KEVRA_CALL pl_buf_get_img_handle(int16_t reserved1, int16_t reserved2,
                                                   int16_t reserved3, int16_t *reserved4);

#ifdef __cplusplus
}
#endif

#endif /* KEVRA_KEVRA_H */
