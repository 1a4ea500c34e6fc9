/*
 * Demuxes and decodes a movie with FFmpeg, handing out one converted picture or sound block per
 * Decode call. Open sets up the container, up to two stream decoders and the packet and frame that
 * Decode reuses. Decode asks both decoders for finished frames before it reads another packet, and
 * converts each frame to BGRA pixels or stereo float samples. All state lives in Impl, including
 * the guard that FFmpeg polls through a callback to abandon slow or cancelled reads. Once input
 * ends, the decoders are flushed and emptied before the end is reported.
 */
#include "platform/movie/movie_decoder.h"

#include <sys/stat.h>

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qv::platform {

void InitMovieDecoding() { av_log_set_level(AV_LOG_QUIET); }

namespace {

// Read from the decoding thread as well as the caller's.
std::atomic<MovieClock> g_movie_clock{nullptr};

// Picture duration, 0.04 s, for streams whose frame rate FFmpeg cannot guess.
constexpr double kDefaultFrameSeconds = 1.0 / 25.0;

// The containers movies come in. Any other demuxer stays shut: playlists
// and concatenation scripts read other files, and a live playlist reloads
// itself for minutes.
constexpr char kMovieContainers[] = "avi,asf,mpeg,matroska,nut";

using Clock = std::chrono::steady_clock;

// What FFmpeg's blocking calls look at to give up early.
struct ReadGuard {
  // Not owned; null means the caller offers no way to cancel.
  const std::atomic<bool>* cancel = nullptr;
  Clock::duration limit{};
  // Absolute time, set anew from limit for the open and then for each read.
  Clock::time_point deadline{};
};

// A nonzero result makes FFmpeg abort the blocking call, which then fails like any other read.
// Relaxed order is enough because the flag guards no other data.
int InterruptRequested(void* opaque) {
  const auto* guard = static_cast<const ReadGuard*>(opaque);
  if (guard->cancel != nullptr && guard->cancel->load(std::memory_order_relaxed)) return 1;
  return MovieClockNow() > guard->deadline ? 1 : 0;
}

// One stream's decoder.
struct StreamDecoder {
  AVCodecContext* context = nullptr;
  // Stays -1 until Open succeeds, so no packet's stream index matches an unused decoder.
  int index = -1;
  double time_base = 0.0;
  bool drained = false;  // the decoder has given out its last frame

  ~StreamDecoder() { avcodec_free_context(&context); }

  // On failure the context is null again and active() is false, so the rest of the code simply
  // ignores this kind of stream.
  bool Open(AVFormatContext* format, AVMediaType type) {
    const AVCodec* codec = nullptr;
    // FFmpeg chooses the stream it ranks best for the type and also returns a decoder for it.
    const int found = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (found < 0 || codec == nullptr) return false;
    AVStream* stream = format->streams[found];
    context = avcodec_alloc_context3(codec);
    if (context == nullptr || avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
      avcodec_free_context(&context);
      return false;
    }
    index = found;
    time_base = av_q2d(stream->time_base);
    return true;
  }
  bool active() const { return context != nullptr; }
};

}  // namespace

// Called from the interrupt callback too, so it can run at any moment during a blocking read. The
// acquire load pairs with the release store in SetMovieClockForTesting.
std::chrono::steady_clock::time_point MovieClockNow() {
  const MovieClock clock = g_movie_clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

void SetMovieClockForTesting(MovieClock clock) { g_movie_clock.store(clock, std::memory_order_release); }

struct MovieDecoder::Impl {
  // FFmpeg keeps this member's address as the callback's argument, so Impl must not move while the
  // file is open.
  ReadGuard guard;
  AVFormatContext* format = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  StreamDecoder video;
  StreamDecoder audio;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  // What the resampler was made for; a change mid-stream makes it again.
  int resampler_format = -1;
  int resampler_rate = 0;
  AVChannelLayout resampler_layout{};
  // Zero means sound keeps the rate of the source.
  int output_rate = 0;
  double start_seconds = 0.0;
  double frame_seconds = kDefaultFrameSeconds;
  // Where the last picture ended; it stands in as the time of a picture that carries no timestamp.
  // next_sound_time does the same for sound.
  double next_picture_time = 0.0;
  double next_sound_time = 0.0;
  bool input_ended = false;

  // This body runs before the members are destroyed, so the guard still exists while the input is
  // being closed. The free functions accept null, which covers an Open that stopped halfway.
  ~Impl() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&resampler_layout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
  }

  // Converts stream ticks to seconds from the movie's start. With a time base of 1/1000 and a
  // start of 0.5 s, timestamp 1500 gives 1.0; times before the start become 0.
  double Seconds(const StreamDecoder& s, int64_t timestamp, double fallback) const {
    if (timestamp == AV_NOPTS_VALUE) return fallback;
    const double t = static_cast<double>(timestamp) * s.time_base - start_seconds;
    return t > 0.0 ? t : 0.0;
  }

  bool ConvertPicture(MoviePicture* out) {
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || frame->format < 0) return false;
    // Returns the same scaler while size and pixel format hold, and otherwise replaces it, so a
    // stream may change either midway. The picture takes the frame's size, not the one announced
    // at Open.
    scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) return false;
    out->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    // BGRA bytes read as a little-endian 32-bit word give 0xAARRGGBB, the layout MoviePicture
    // promises.
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    if (sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides) != h) return false;
    out->width = w;
    out->height = h;
    out->time = Seconds(video, frame->best_effort_timestamp, next_picture_time);
    out->duration = frame_seconds;
    // At 25 frames per second, a picture at 2.00 s sets 2.04 s for a following one without a
    // timestamp.
    next_picture_time = out->time + frame_seconds;
    return true;
  }

  // Makes sure the resampler matches the current frame's sample format, rate and channel layout.
  // If building one fails, it is left null and the next frame tries again.
  bool EnsureResampler() {
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || frame->format < 0) return false;
    AVChannelLayout in_layout{};
    // Some streams give only a channel count; FFmpeg's default layout for that count is used, for
    // example stereo for 2.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&in_layout, frame->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&in_layout, &frame->ch_layout) < 0) {
      return false;
    }
    const bool same = resampler != nullptr && resampler_format == frame->format &&
                      resampler_rate == frame->sample_rate &&
                      av_channel_layout_compare(&resampler_layout, &in_layout) == 0;
    if (same) {
      av_channel_layout_uninit(&in_layout);
      return true;
    }
    swr_free(&resampler);
    av_channel_layout_uninit(&resampler_layout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int rate = output_rate > 0 ? output_rate : frame->sample_rate;
    if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, rate, &in_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
      swr_free(&resampler);
      av_channel_layout_uninit(&in_layout);
      return false;
    }
    resampler_format = frame->format;
    resampler_rate = frame->sample_rate;
    resampler_layout = in_layout;  // takes over what in_layout holds
    return true;
  }

  bool ConvertSound(MovieSound* out) {
    if (frame->nb_samples <= 0 || !EnsureResampler()) return false;
    // An upper bound that counts samples still held in the resampler; the buffer is cut to the
    // real amount after conversion.
    const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
    if (capacity <= 0) return false;
    out->samples.resize(static_cast<size_t>(capacity) * 2);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out->samples.data())};
    const int made = swr_convert(resampler, planes, capacity,
                                 const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    // Zero can mean the resampler kept the samples for later. Receive then goes on to the next
    // frame instead of handing out an empty block.
    if (made <= 0) return false;
    out->samples.resize(static_cast<size_t>(made) * 2);
    out->rate = output_rate > 0 ? output_rate : frame->sample_rate;
    out->time = Seconds(audio, frame->best_effort_timestamp, next_sound_time);
    // Counts samples per channel at the output rate: 1024 at 48000 Hz advance the time by about
    // 0.021 s.
    next_sound_time = out->time + static_cast<double>(made) / out->rate;
    return true;
  }

  // Takes the next frame the decoder has ready, skipping frames that cannot
  // be converted.
  template <class Out, class Convert>
  bool Receive(StreamDecoder* s, Out* out, Convert convert) {
    if (!s->active() || s->drained) return false;
    for (;;) {
      const int r = avcodec_receive_frame(s->context, frame);
      // The decoder needs another packet; Decode takes this as its cue to try the other stream or
      // read on.
      if (r == AVERROR(EAGAIN)) return false;
      if (r < 0) {
        // EOF after the flush. Another error is one damaged frame, unless
        // the input has ended: then nothing more will come.
        if (r == AVERROR_EOF || input_ended) s->drained = true;
        return false;
      }
      const bool ok = (this->*convert)(out);
      av_frame_unref(frame);
      if (ok) return true;
    }
  }

  // A null packet tells a decoder to give out the frames it still holds. It runs once, since
  // Decode does not read again after input_ended is set.
  void Flush() {
    input_ended = true;
    if (video.active()) avcodec_send_packet(video.context, nullptr);
    if (audio.active()) avcodec_send_packet(audio.context, nullptr);
  }
};

MovieDecoder::MovieDecoder() : impl_(std::make_unique<Impl>()) {}
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::Open(const char* path, const std::atomic<bool>* cancel,
                        std::chrono::milliseconds time_limit) {
  if (path == nullptr || path[0] == '\0' || impl_->format != nullptr) return false;
  // FFmpeg's own open would wait on a pipe for a writer; only a regular
  // file is a movie.
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Impl& m = *impl_;
  m.format = avformat_alloc_context();
  if (m.format == nullptr) return false;
  m.guard.cancel = cancel;
  m.guard.limit = time_limit;
  // One deadline covers both opening the container and probing its streams.
  m.guard.deadline = MovieClockNow() + m.guard.limit;
  // The context is allocated by hand so that the callback is in place before avformat_open_input
  // can block.
  m.format->interrupt_callback.callback = &InterruptRequested;
  m.format->interrupt_callback.opaque = &m.guard;
  // A movie is one local file in one of the movie containers; the probe
  // may name another format, which is then refused before it reads on.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kMovieContainers, 0);
  const int opened = avformat_open_input(&m.format, path, nullptr, &options);
  // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not the
  // open succeeded.
  av_dict_free(&options);
  if (opened < 0) return false;  // the context is freed on failure
  if (avformat_find_stream_info(m.format, nullptr) < 0) return false;
  // The results are ignored because one working stream is enough; the check below refuses a file
  // with neither.
  m.video.Open(m.format, AVMEDIA_TYPE_VIDEO);
  m.audio.Open(m.format, AVMEDIA_TYPE_AUDIO);
  if (!m.video.active() && !m.audio.active()) return false;
  if (m.format->start_time != AV_NOPTS_VALUE) {
    // FFmpeg gives the container's start in microseconds, so 1500000 becomes 1.5 s.
    m.start_seconds = static_cast<double>(m.format->start_time) / AV_TIME_BASE;
  }
  if (m.video.active()) {
    const AVRational rate = av_guess_frame_rate(m.format, m.format->streams[m.video.index], nullptr);
    // Inverts the rate into a duration: 30000/1001 frames per second gives about 0.0334 s.
    if (rate.num > 0 && rate.den > 0) m.frame_seconds = av_q2d(av_inv_q(rate));
  }
  // Allocated last; Decode checks both, so after a failed Open it answers kEnd instead of touching
  // a half-built decoder.
  m.packet = av_packet_alloc();
  m.frame = av_frame_alloc();
  return m.packet != nullptr && m.frame != nullptr;
}

bool MovieDecoder::HasVideo() const { return impl_->video.active(); }
bool MovieDecoder::HasAudio() const { return impl_->audio.active(); }
int MovieDecoder::VideoWidth() const { return impl_->video.active() ? impl_->video.context->width : 0; }
int MovieDecoder::VideoHeight() const { return impl_->video.active() ? impl_->video.context->height : 0; }
int MovieDecoder::SourceSampleRate() const {
  return impl_->audio.active() ? impl_->audio.context->sample_rate : 0;
}
void MovieDecoder::SetOutputSampleRate(int rate) { impl_->output_rate = rate > 0 ? rate : 0; }

MovieDecoder::Next MovieDecoder::Decode(MoviePicture* picture, MovieSound* sound) {
  Impl& m = *impl_;
  if (m.packet == nullptr || m.frame == nullptr || picture == nullptr || sound == nullptr) return Next::kEnd;
  for (;;) {
    // One packet can yield several frames, so finished ones are taken before more input is sent.
    // When both streams have something ready, the picture goes first.
    if (m.Receive(&m.video, picture, &Impl::ConvertPicture)) return Next::kPicture;
    if (m.Receive(&m.audio, sound, &Impl::ConvertSound)) return Next::kSound;
    // After the flush neither decoder has anything more to give.
    if (m.input_ended) return Next::kEnd;
    // Each read has its own time: a movie may wait paused for minutes.
    m.guard.deadline = MovieClockNow() + m.guard.limit;
    // End of file, a read error, a passed deadline and a cancel all end up here, and the frames
    // already buffered still come out.
    if (av_read_frame(m.format, m.packet) < 0) {
      m.Flush();
      continue;
    }
    StreamDecoder* target = nullptr;
    if (m.packet->stream_index == m.video.index) target = &m.video;
    if (m.packet->stream_index == m.audio.index) target = &m.audio;
    // A damaged packet is dropped; the decoder goes on with the next.
    if (target != nullptr && target->active()) avcodec_send_packet(target->context, m.packet);
    // Each successful read hands over a reference, which must be dropped even for packets of
    // streams nobody decodes.
    av_packet_unref(m.packet);
  }
}

}  // namespace qv::platform
