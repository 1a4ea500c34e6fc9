/*
 * Encodes a short test movie with FFmpeg: one flat-coloured picture per entry of the plan's
 * colours, and optionally a sine tone as 16-bit PCM. Streams are added first, then the file is
 * opened and its header written, then all pictures and all sound are encoded, and the trailer
 * closes the container. A single writer object holds the FFmpeg state throughout, so an early
 * return still releases what it owns. Each encoder is flushed with a null frame before the
 * trailer.
 */
#include "support/movie_files.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace qv::test {

namespace {

struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  // The streams belong to `format` and are freed with it, so the destructor does not free them
  // itself.
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Borrowed from the caller; may be null, in which case failures are reported by the return value
  // alone.
  std::string* error = nullptr;

  ~Writer() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_packet_free(&packet);
    av_frame_free(&frame);
    // Freeing the format context does not close a file opened with avio_open, so it is closed here
    // first, while `format` is still valid.
    if (format != nullptr && format->pb != nullptr) avio_closep(&format->pb);
    avformat_free_context(format);
  }

  // Returns false so that callers can record the message and leave in one statement.
  bool Fail(const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  }

  // The context is stored in *out before anything can fail, so the destructor frees it even when
  // opening the encoder does not succeed.
  bool AddStream(const char* encoder_name, AVCodecContext** out, AVStream** stream,
                 void (*configure)(AVCodecContext*, const MoviePlan&), const MoviePlan& plan) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_name);
    if (codec == nullptr) return Fail(std::string("no encoder ") + encoder_name);
    *out = avcodec_alloc_context3(codec);
    configure(*out, plan);
    // Containers with this flag keep codec headers in the file's header instead of in the packets.
    // The encoder has to know before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) (*out)->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(*out, codec, nullptr) < 0) return Fail(std::string("cannot open ") + encoder_name);
    *stream = avformat_new_stream(format, nullptr);
    if (*stream == nullptr) return Fail("no stream");
    (*stream)->time_base = (*out)->time_base;
    // Copied after opening, since the encoder fills in its extra data only then.
    return avcodec_parameters_from_context((*stream)->codecpar, *out) >= 0 || Fail("parameters");
  }

  // Writes out every packet the encoder has ready. EAGAIN means it wants another frame and EOF
  // that a flush is complete; both end the loop as success.
  bool Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      const int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("encoding failed");
      // Timestamps arrive in encoder ticks and must leave in stream ticks: with 1/30 and 1/90000,
      // picture 1 becomes 3000.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return Fail("write failed");
    }
  }

  // A null frame starts the flush, after which the encoder accepts no more frames.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* f) {
    if (avcodec_send_frame(codec, f) < 0) return Fail("send frame failed");
    return Drain(codec, stream);
  }
};

void ConfigureVideo(AVCodecContext* c, const MoviePlan& plan) {
  c->width = plan.width;
  c->height = plan.height;
  // One tick per picture, so a frame's pts is simply its index.
  c->time_base = AVRational{1, plan.frames_per_second};
  c->framerate = AVRational{plan.frames_per_second, 1};
  // FFV1 is lossless and takes RGB, so the plan's colours survive exactly; the other encoders work
  // on YUV with halved chroma resolution.
  c->pix_fmt = plan.video == MovieVideo::kFfv1 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
  c->gop_size = 12;
  c->bit_rate = 2000000;
}

void ConfigureAudio(AVCodecContext* c, const MoviePlan& plan) {
  c->sample_rate = plan.sample_rate;
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&c->ch_layout, plan.channels);
  // One tick per sample, so a block's pts is the index of its first sample.
  c->time_base = AVRational{1, plan.sample_rate};
}

}  // namespace

bool WriteMovieFile(const std::string& path, const MoviePlan& plan, std::string* error) {
  Writer w;
  w.error = error;
  if (avformat_alloc_output_context2(&w.format, nullptr, plan.container.c_str(), path.c_str()) < 0) {
    return w.Fail("no container " + plan.container);
  }
  // A codec without colours yields no video stream, and a tone peak of zero no audio stream.
  const bool with_video = plan.video != MovieVideo::kNone && !plan.colours.empty();
  const bool with_audio = plan.tone_peak > 0.0;
  const char* video_encoder = plan.video == MovieVideo::kFfv1    ? "ffv1"
                              : plan.video == MovieVideo::kMpeg1 ? "mpeg1video"
                                                                 : "mpeg4";
  if (with_video && !w.AddStream(video_encoder, &w.video, &w.video_stream, &ConfigureVideo, plan)) {
    return false;
  }
  if (with_audio && !w.AddStream("pcm_s16le", &w.audio, &w.audio_stream, &ConfigureAudio, plan)) return false;
  if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return w.Fail("cannot create " + path);
  if (avformat_write_header(w.format, nullptr) < 0) return w.Fail("header");
  // The stream time bases are final only after the header.
  w.packet = av_packet_alloc();
  // One packet and one frame serve both streams in turn.
  w.frame = av_frame_alloc();

  if (with_video) {
    SwsContext* sws = sws_getContext(plan.width, plan.height, AV_PIX_FMT_BGRA, plan.width, plan.height,
                                     w.video->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<uint32_t> bgra(static_cast<size_t>(plan.width) * plan.height);
    for (size_t i = 0; i < plan.colours.size(); ++i) {
      // The encoder may still hold a reference to the last picture's buffer, so each picture drops
      // it and gets a fresh one instead of overwriting it.
      av_frame_unref(w.frame);
      w.frame->format = w.video->pix_fmt;
      w.frame->width = plan.width;
      w.frame->height = plan.height;
      if (av_frame_get_buffer(w.frame, 0) < 0) return w.Fail("frame buffer");
      // The opaque word 0xFFRRGGBB lies in memory as B, G, R, A on a little-endian machine,
      // matching the BGRA source format. Red, 0xFF0000, becomes the bytes 00 00 FF FF.
      for (uint32_t& p : bgra) p = 0xFF000000u | plan.colours[i];
      const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(bgra.data()), nullptr, nullptr, nullptr};
      const int src_stride[4] = {plan.width * 4, 0, 0, 0};
      sws_scale(sws, src, src_stride, 0, plan.height, w.frame->data, w.frame->linesize);
      w.frame->pts = static_cast<int64_t>(i);
      if (!w.Encode(w.video, w.video_stream, w.frame)) {
        sws_freeContext(sws);
        return false;
      }
    }
    sws_freeContext(sws);
    // Delivers the pictures the encoder was still holding back; without it the last ones could be
    // missing.
    if (!w.Encode(w.video, w.video_stream, nullptr)) return false;
  }

  if (with_audio) {
    // Without a length of its own the tone lasts as long as the pictures: 30 colours at 15 per
    // second give 2 seconds.
    const double seconds = plan.tone_seconds > 0.0
                               ? plan.tone_seconds
                               : static_cast<double>(plan.colours.size()) / plan.frames_per_second;
    const int64_t total = static_cast<int64_t>(seconds * plan.sample_rate);
    constexpr int kBlock = 1024;
    for (int64_t start = 0; start < total; start += kBlock) {
      // The last block may be short: 2500 samples go out as 1024, 1024 and 452.
      const int n = static_cast<int>(std::min<int64_t>(kBlock, total - start));
      av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->sample_rate = plan.sample_rate;
      w.frame->nb_samples = n;
      av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
      if (av_frame_get_buffer(w.frame, 0) < 0) return w.Fail("sound buffer");
      auto* out = reinterpret_cast<int16_t*>(w.frame->data[0]);
      for (int i = 0; i < n; ++i) {
        // Time counts from the start of the tone, not of the block, so the wave runs on without a
        // jump at block edges.
        const double t = static_cast<double>(start + i) / plan.sample_rate;
        // A peak of 1.0 reaches 32767, the top of the 16-bit range; a larger one would not fit.
        const auto v = static_cast<int16_t>(
            std::lround(32767.0 * plan.tone_peak * std::sin(2.0 * M_PI * plan.tone_hz * t)));
        // Samples are interleaved, with the same value in every channel.
        for (int c = 0; c < plan.channels; ++c) out[i * plan.channels + c] = v;
      }
      w.frame->pts = start;
      if (!w.Encode(w.audio, w.audio_stream, w.frame)) return false;
    }
    if (!w.Encode(w.audio, w.audio_stream, nullptr)) return false;
  }
  // Must follow both flushes: it writes out the packets still queued for interleaving and
  // completes the container.
  if (av_write_trailer(w.format) < 0) return w.Fail("trailer");
  return true;
}

}  // namespace qv::test
