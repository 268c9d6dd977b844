/* Example application of the driver library: loads it at run time, initialises it, opens the
   camera and prints every parameter with its access, value, range and count. */
#include "kevra/kevra.h"

#include <dlfcn.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#ifndef KEVRA_EXAMPLE_DEFAULT_LIBRARY
/* Used when the command line names no library; a build can define another one. As the name has no
   slash, dlopen looks for it on the loader's search path and not in the current directory. */
#define KEVRA_EXAMPLE_DEFAULT_LIBRARY "libKevraBrantisSim.so"
#endif

/* These types must match the library's exports in arguments, result and calling convention. The
   pointers come from dlsym through a cast, so the compiler cannot notice a mismatch. InitFn serves
   both pl_kevra_init and pl_kevra_uninit. */
typedef kv_bool(KEVRA_CALL *InitFn)(void);
typedef kv_bool(KEVRA_CALL *GetVersionFn)(uint16_t *);
typedef int16_t(KEVRA_CALL *ErrorCodeFn)(void);
typedef kv_bool(KEVRA_CALL *ErrorMessageFn)(int16_t, char *);
typedef kv_bool(KEVRA_CALL *CamGetNameFn)(int16_t, char *);
typedef kv_bool(KEVRA_CALL *CamOpenFn)(const char *, int16_t *, int16_t);
typedef kv_bool(KEVRA_CALL *CamCloseFn)(int16_t);
typedef kv_bool(KEVRA_CALL *GetParamFn)(int16_t, uint32_t, int16_t, void *);
typedef kv_bool(KEVRA_CALL *GetEnumParamFn)(int16_t, uint32_t, uint32_t, int32_t *, char *,
                                            uint32_t);

/* Filled once in main, which goes on only when every lookup succeeded; the functions that receive
   it therefore call through its members without testing for null. */
struct Exports {
    InitFn KevraInit;
    InitFn KevraUninit;
    GetVersionFn KevraGetVer;
    ErrorCodeFn ErrorCode;
    ErrorMessageFn ErrorMessage;
    CamGetNameFn CamGetName;
    CamOpenFn CamOpen;
    CamCloseFn CamClose;
    GetParamFn GetParam;
    GetEnumParamFn GetEnumParam;
};

struct ParameterName {
    uint32_t Id;
    const char *Name;
};

/* The order here is the order of printing. A new entry needs no other change, because main takes
   the length from the array and the value's type comes from the id. */
static const struct ParameterName Parameters[] = {
    {AdcBitsParam, "AdcBits"},
    {GainIndexParam, "GainIndex"},
    {SpeedTableIndexParam, "SpeedTableIndex"},
    {DriverVersionParam, "DriverVersion"},
    {RetryCountParam, "RetryCount"},
    {TimeoutParam, "Timeout"},
    {PreScanParam, "PreScan"},
    {PostScanParam, "PostScan"},
    {ParallelSizeParam, "ParallelSize"},
    {SerialSizeParam, "SerialSize"},
    {ClearCountParam, "ClearCount"},
    {PreampOnDelayParam, "PreampOnDelay"},
    {PreflashDelayParam, "PreflashDelay"},
    {PixelTimeParam, "PixelTime"},
    {ShutterCloseDelayParam, "ShutterCloseDelay"},
    {ShutterOpenDelayParam, "ShutterOpenDelay"},
    {PreampOffDelayParam, "PreampOffDelay"},
    {MppCapabilityParam, "MppCapability"},
    {ShutterModeParam, "ShutterMode"},
    {ClearModeParam, "ClearMode"},
    {ClockModeParam, "ClockMode"},
    {ExposureModeParam, "ExposureMode"},
    {FrameTransferParam, "FrameTransfer"},
    {CcdNameParam, "CcdName"},
};

/* Sets the flag on a failure but never clears it, so main can look up all the exports with one
   flag and each absent name is reported before the program gives up. */
static void *Resolve(void *library, const char *name, int *missing) {
    void *symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "kevra-example: %s not found in the library\n", name);
        *missing = 1;
    }
    return symbol;
}

/* Formats one attribute of a parameter into `text` in the parameter's type. */
static int FormatAttribute(const struct Exports *kv, int16_t handle, uint32_t id, int16_t attribute,
                           char *text, size_t size) {
    /* GetParam writes through an untyped pointer, in a form that depends on the parameter, so one
       union offers room for each type handled below. Text has one byte more than the name size,
       for the terminator. */
    union {
        int16_t Int16;
        uint16_t Uns16;
        uint32_t Uns32;
        int32_t Enum;
        uint8_t Boolean;
        char Text[KEVRA_CCD_NAME_SIZE + 1];
    } value;
    memset(&value, 0, sizeof value);
    if (!kv->GetParam(handle, id, attribute, &value)) {
        snprintf(text, size, "(error %d)", kv->ErrorCode());
        return 0;
    }
    /* The type is part of the parameter's id, so no further query is needed to choose the member
       to read. An unlisted type prints as "?" and still counts as success. */
    switch (KEVRA_PARAM_TYPE(id)) {
    case KevraTypeInt16:
        snprintf(text, size, "%d", value.Int16);
        break;
    case KevraTypeUns16:
        snprintf(text, size, "%u", value.Uns16);
        break;
    case KevraTypeUns32:
        snprintf(text, size, "%" PRIu32, value.Uns32);
        break;
    case KevraTypeEnum:
        snprintf(text, size, "%" PRId32, value.Enum);
        break;
    case KevraTypeBoolean:
        snprintf(text, size, "%s", value.Boolean ? "true" : "false");
        break;
    case KevraTypeText:
        /* Ends the string even if the library filled all the bytes before this one. */
        value.Text[KEVRA_CCD_NAME_SIZE] = '\0';
        snprintf(text, size, "\"%s\"", value.Text);
        break;
    default:
        snprintf(text, size, "?");
        break;
    }
    return 1;
}

/* Any other value, including the AccessNone that PrintParameter starts from, reads as not
   supported. */
static const char *AccessName(int16_t access) {
    switch (access) {
    case AccessReadOnly:
        return "read only";
    case AccessReadWrite:
        return "read/write";
    default:
        return "not supported";
    }
}

/* Prints one row per parameter and, for an enumerated one, a further row for each entry it offers. */
static void PrintParameter(const struct Exports *kv, int16_t handle,
                           const struct ParameterName *parameter) {
    /* The results of the three queries below are not checked. These starting values make a query
       that fails without writing count as unavailable, without access and without entries. */
    int16_t available = 0;
    int16_t access = AccessNone;
    uint32_t count = 0;
    char current[64], minimum[64], maximum[64];
    kv->GetParam(handle, parameter->Id, AttrAvailable, &available);
    kv->GetParam(handle, parameter->Id, AttrAccess, &access);
    kv->GetParam(handle, parameter->Id, AttrCount, &count);
    printf("%-18s 0x%08" PRIX32 "  %-13s", parameter->Name, parameter->Id, AccessName(access));
    /* The row ends after the access column, so no value or range is asked of a parameter the
       camera does not have. */
    if (!available) {
        printf("\n");
        return;
    }
    /* The return values can be ignored: a failed query leaves "(error n)" in its buffer, which
       then appears in that column. */
    FormatAttribute(kv, handle, parameter->Id, AttrCurrent, current, sizeof current);
    FormatAttribute(kv, handle, parameter->Id, AttrMin, minimum, sizeof minimum);
    FormatAttribute(kv, handle, parameter->Id, AttrMax, maximum, sizeof maximum);
    printf("  value %-12s min %-12s max %-12s count %" PRIu32 "\n", current, minimum, maximum,
           count);
    if (KEVRA_PARAM_TYPE(parameter->Id) == KevraTypeEnum) {
        /* The index is the entry's position and runs from 0 to count - 1, while the number printed
           after it is the entry's own value. A count of 3 asks for indices 0, 1 and 2. */
        for (uint32_t index = 0; index < count; ++index) {
            int32_t entry = 0;
            if (kv->GetEnumParam(handle, parameter->Id, index, &entry, NULL, 0))
                printf("%-18s   entry %" PRIu32 ": %" PRId32 "\n", "", index, entry);
            else
                printf("%-18s   entry %" PRIu32 ": (error %d)\n", "", index, kv->ErrorCode());
        }
    }
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : KEVRA_EXAMPLE_DEFAULT_LIBRARY;
    /* RTLD_NOW resolves the library's own symbols here, so an unmet dependency shows up as a load
       error and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the lookups
       of other libraries. */
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "kevra-example: cannot load %s: %s\n", path, dlerror());
        return 1;
    }

    struct Exports kv;
    int missing = 0;
    kv.KevraInit = (InitFn)Resolve(library, "pl_kevra_init", &missing);
    kv.KevraUninit = (InitFn)Resolve(library, "pl_kevra_uninit", &missing);
    kv.KevraGetVer = (GetVersionFn)Resolve(library, "pl_kevra_get_ver", &missing);
    kv.ErrorCode = (ErrorCodeFn)Resolve(library, "pl_error_code", &missing);
    kv.ErrorMessage = (ErrorMessageFn)Resolve(library, "pl_error_message", &missing);
    kv.CamGetName = (CamGetNameFn)Resolve(library, "pl_cam_get_name", &missing);
    kv.CamOpen = (CamOpenFn)Resolve(library, "pl_cam_open", &missing);
    kv.CamClose = (CamCloseFn)Resolve(library, "pl_cam_close", &missing);
    kv.GetParam = (GetParamFn)Resolve(library, "pl_get_param", &missing);
    kv.GetEnumParam = (GetEnumParamFn)Resolve(library, "pl_get_enum_param", &missing);
    /* None of the exports has been called yet, so unloading is the only cleanup. */
    if (missing) {
        dlclose(library);
        return 1;
    }

    printf("Library: %s\n", path);
    uint16_t version = 0;
    kv.KevraGetVer(&version);
    /* The high byte is the first number and the two halves of the low byte are the others: 0x0312
       prints as 3.1.2. */
    printf("Interface version: %u.%u.%u\n", version >> 8, (version >> 4) & 0xF, version & 0xF);

    /* A failed initialisation (no controller answering, say) still leaves the configuration
       loaded, so the parameters are worth printing all the same. */
    char message[64];
    if (kv.KevraInit()) {
        printf("pl_kevra_init: ok\n");
    } else {
        kv.ErrorMessage(0, message);
        printf("pl_kevra_init failed: error %d (%s)\n", kv.ErrorCode(), message);
    }

    /* Only the camera at index 0 is used. The name the library gives for it is what CamOpen takes
       to identify the camera. */
    char name[32] = "";
    kv.CamGetName(0, name);
    int16_t handle = -1;
    if (!kv.CamOpen(name, &handle, 0)) {
        printf("pl_cam_open(\"%s\") failed: error %d\n", name, kv.ErrorCode());
        dlclose(library);
        return 1;
    }
    printf("Camera \"%s\" open, handle %d\n\n", name, handle);

    for (size_t i = 0; i < sizeof Parameters / sizeof Parameters[0]; ++i)
        PrintParameter(&kv, handle, &Parameters[i]);

    /* The reverse of the order of opening: the camera is closed while the library is still
       initialised, and unloading comes last because the pointers in kv lead into the library and
       are invalid afterwards. */
    kv.CamClose(handle);
    kv.KevraUninit();
    dlclose(library);
    return 0;
}
