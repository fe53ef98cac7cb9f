// The libopenmpt functions the tracker reader calls, defined here so that
// no program links libopenmpt: the library (with the C++ runtime and the
// MP3 and Vorbis decoders it brings in) is loaded on the first call, when a
// tracker module's name is first looked at or a module first opened. An
// export of a picture never loads it.
//
// Without the library no name is a tracker module's and every module is
// refused with the reason it could not be loaded.
#include <libopenmpt/libopenmpt.h>

#include "music/tracker.h"
#include "ondemand/on_demand.h"

#ifndef ZL_OPENMPT_LIBRARY
#define ZL_OPENMPT_LIBRARY "libopenmpt.so.0"
#endif

ZL_ON_DEMAND_LIBRARY(LibOpenmpt, ZL_OPENMPT_LIBRARY)

#define ZL_OPENMPT_FORWARD(ret, name, params, args) ZL_FORWARD(LibOpenmpt, ret, name, params, args)

const std::string& zl::music::TrackerLibraryProblem() { return LibOpenmpt().error(); }

ZL_OPENMPT_FORWARD(void, openmpt_free_string, (const char* a0), (a0))
ZL_OPENMPT_FORWARD(const char*, openmpt_get_supported_extensions, (void), ())
ZL_OPENMPT_FORWARD(const char*, openmpt_error_string, (int a0), (a0))
ZL_OPENMPT_FORWARD(openmpt_module*, openmpt_module_create_from_memory2,
                   (const void* a0, size_t a1, openmpt_log_func a2, void* a3, openmpt_error_func a4, void* a5, int* a6,
                    const char** a7, const openmpt_module_initial_ctl* a8),
                   (a0, a1, a2, a3, a4, a5, a6, a7, a8))
ZL_OPENMPT_FORWARD(void, openmpt_module_destroy, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(const char*, openmpt_module_get_metadata, (openmpt_module * a0, const char* a1), (a0, a1))
ZL_OPENMPT_FORWARD(double, openmpt_module_get_duration_seconds, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(int32_t, openmpt_module_get_num_channels, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(int32_t, openmpt_module_get_num_orders, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(int32_t, openmpt_module_get_num_patterns, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(int32_t, openmpt_module_get_num_instruments, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(int32_t, openmpt_module_get_num_samples, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(int, openmpt_module_set_repeat_count, (openmpt_module * a0, int32_t a1), (a0, a1))
ZL_OPENMPT_FORWARD(size_t, openmpt_module_read_interleaved_stereo,
                   (openmpt_module * a0, int32_t a1, size_t a2, int16_t* a3), (a0, a1, a2, a3))
ZL_OPENMPT_FORWARD(int32_t, openmpt_module_get_current_order, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(int32_t, openmpt_module_get_current_row, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(int32_t, openmpt_module_get_current_speed, (openmpt_module * a0), (a0))
ZL_OPENMPT_FORWARD(float, openmpt_module_get_current_channel_vu_mono, (openmpt_module * a0, int32_t a1), (a0, a1))
