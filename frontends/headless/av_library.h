// FFmpeg's libraries, opened by their names when a recording starts rather
// than linked into the programs: they bring in a hundred more libraries,
// which every start of a program would otherwise load for nothing. The
// headers give the types; each function is looked up once.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zl {

// The functions the recorder calls, each with the library it is in.
#define ZL_AV_FUNCTIONS(X)                      \
  X(avutil, av_log_set_level)                   \
  X(avutil, av_strerror)                        \
  X(avutil, av_dict_set)                        \
  X(avutil, av_dict_free)                       \
  X(avutil, av_frame_alloc)                     \
  X(avutil, av_frame_free)                      \
  X(avutil, av_frame_get_buffer)                \
  X(avutil, av_frame_make_writable)             \
  X(avutil, av_channel_layout_default)          \
  X(avutil, av_channel_layout_copy)             \
  X(avcodec, avcodec_find_encoder_by_name)      \
  X(avcodec, avcodec_find_encoder)              \
  X(avcodec, avcodec_alloc_context3)            \
  X(avcodec, avcodec_free_context)              \
  X(avcodec, avcodec_open2)                     \
  X(avcodec, avcodec_parameters_from_context)   \
  X(avcodec, avcodec_send_frame)                \
  X(avcodec, avcodec_receive_packet)            \
  X(avcodec, av_packet_alloc)                   \
  X(avcodec, av_packet_free)                    \
  X(avcodec, av_packet_rescale_ts)              \
  X(avformat, avformat_alloc_output_context2)   \
  X(avformat, avformat_free_context)            \
  X(avformat, avformat_new_stream)              \
  X(avformat, avformat_write_header)            \
  X(avformat, av_interleaved_write_frame)       \
  X(avformat, av_write_trailer)                 \
  X(avformat, avio_open)                        \
  X(avformat, avio_closep)                      \
  X(swscale, sws_getContext)                    \
  X(swscale, sws_scale)                         \
  X(swscale, sws_freeContext)

struct AvLibrary {
#define ZL_AV_POINTER(library, name) decltype(&::name) name = nullptr;
  ZL_AV_FUNCTIONS(ZL_AV_POINTER)
#undef ZL_AV_POINTER
};

// The libraries of the major versions built against, opened on the first
// call; throws std::runtime_error naming the library or function missing.
const AvLibrary& Av();

}  // namespace zl
