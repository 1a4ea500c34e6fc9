/*
 * Records held keys and pad state by frame in a compact file, and plays such a record back as
 * input. InputRecorder passes reads on to an inner source and notes what they gave; EndFrame then
 * writes a change only when that differs from the last one written. The file is a header, changes
 * with rising frame numbers, and an end holding the frame count. The decoder checks each of these,
 * and InputPlayer relies on the order when SetFrame steps through the changes. In both classes a
 * lock guards the held state, so reads may come from another thread than the frame calls.
 */
#include "platform/window/input_record.h"

#include <cerrno>
#include <cstring>

#include "platform/core/file_system.h"

namespace qv::platform {

namespace {

constexpr uint8_t kMagic[8] = {'Q', 'V', 'I', 'N', 'P', 'U', 'T', 0x1A};
// Eight magic bytes, two for the version and two for flags.
constexpr size_t kHeaderBytes = 12;
// Stands where a change has its frame number, so no change can be recorded at this frame: it would
// be read as the end.
constexpr uint32_t kEndMark = 0xFFFFFFFFu;
constexpr uint8_t kPadConnected = 0x01;
// A change's bytes after its key codes.
constexpr size_t kPadBytes = 1 + 2 + 1 + 1 + 4 * 2;

// The low byte goes first whatever the machine's own order: 0x1234 is written as 34 12.
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would overflow
// when moved up by 24.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

std::vector<uint8_t> EncodeHeader() {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  PutU16(&out, kInputRecordVersion);
  PutU16(&out, 0);
  return out;
}

// A change holds the full state, not a difference: frame (4 bytes), key count (1), the codes, then
// 13 pad bytes. With two keys down that makes 20 bytes. The codes come out in rising order, which
// the decoder insists on.
std::vector<uint8_t> EncodeChange(uint32_t frame, const HeldInput& held) {
  std::vector<uint8_t> out;
  PutU32(&out, frame);
  std::vector<uint8_t> codes;
  for (int code = 0; code < kKeyStateSize; ++code) {
    if (held.KeyDown(code)) codes.push_back(static_cast<uint8_t>(code));
  }
  // 256 keys at once cannot be told from none in one byte; no keyboard
  // holds that many.
  if (codes.size() > 255) codes.resize(255);
  out.push_back(static_cast<uint8_t>(codes.size()));
  out.insert(out.end(), codes.begin(), codes.end());
  out.push_back(held.pad_connected ? kPadConnected : 0);
  PutU16(&out, held.pad.buttons);
  out.push_back(held.pad.left_trigger);
  out.push_back(held.pad.right_trigger);
  for (int16_t axis : {held.pad.lx, held.pad.ly, held.pad.rx, held.pad.ry})
    PutU16(&out, static_cast<uint16_t>(axis));
  return out;
}

std::vector<uint8_t> EncodeEnd(uint32_t frames) {
  std::vector<uint8_t> out;
  PutU32(&out, kEndMark);
  PutU32(&out, frames);
  return out;
}

// Gives back false so that a caller can set the reason and leave in one statement.
bool Refuse(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

}  // namespace

void HeldInput::SetKey(int code, bool down) {
  if (code < 0 || code >= kKeyStateSize) return;
  // Keys are packed eight to a byte: code 30 is bit 6 of keys[3].
  const auto bit = static_cast<uint8_t>(1u << (code % 8));
  keys[code / 8] = static_cast<uint8_t>(down ? keys[code / 8] | bit : keys[code / 8] & ~bit);
}

// pad.packet is left out on purpose: the recorder zeroes it and the player counts its own.
// Comparing the raw struct would bring in the packet and any padding bytes.
bool HeldInput::operator==(const HeldInput& other) const {
  return std::memcmp(keys, other.keys, sizeof keys) == 0 && pad_connected == other.pad_connected &&
         pad.buttons == other.pad.buttons && pad.left_trigger == other.pad.left_trigger &&
         pad.right_trigger == other.pad.right_trigger && pad.lx == other.pad.lx && pad.ly == other.pad.ly &&
         pad.rx == other.pad.rx && pad.ry == other.pad.ry;
}

std::vector<uint8_t> EncodeInputRecord(const InputRecord& record) {
  std::vector<uint8_t> out = EncodeHeader();
  for (const InputRecord::Change& c : record.changes) {
    const std::vector<uint8_t> bytes = EncodeChange(c.frame, c.held);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // A cut-short record is written without an end, so decoding it marks it cut short again.
  if (!record.cut_short) {
    const std::vector<uint8_t> end = EncodeEnd(record.frames);
    out.insert(out.end(), end.begin(), end.end());
  }
  return out;
}

// On a refusal out may already hold the changes read before the bad spot, so it is of use only
// when this returns true.
bool DecodeInputRecord(const uint8_t* data, size_t size, InputRecord* out, std::string* why) {
  *out = InputRecord{};
  if (size < kHeaderBytes || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    return Refuse(why, "not an input record (no \"QVINPUT\" header)");
  }
  const uint16_t version = GetU16(data + 8);
  if (version != kInputRecordVersion) {
    return Refuse(why, "input record version " + std::to_string(version) + ", this program reads version " +
                           std::to_string(kInputRecordVersion));
  }
  if (GetU16(data + 10) != 0) return Refuse(why, "unknown flags in the header");
  size_t at = kHeaderBytes;
  for (;;) {
    // at stands between two changes here and never passes size, because each length is checked
    // before at moves. The unsigned size - at below therefore cannot wrap.
    if (at == size) {
      // Whole changes and no end: a recording that was cut off.
      out->cut_short = true;
      // The last change is the only sign of how long the run was: with changes at frames 0 and 41
      // the record counts 42 frames.
      out->frames = out->changes.empty() ? 0 : out->changes.back().frame + 1;
      return true;
    }
    const std::string where = " at byte " + std::to_string(at);
    if (size - at < 4) return Refuse(why, "a change cut short" + where);
    const uint32_t frame = GetU32(data + at);
    if (frame == kEndMark) {
      if (size - at < 8) return Refuse(why, "the end cut short" + where);
      out->frames = GetU32(data + at + 4);
      // frames is a count, so the last frame is frames - 1. A change at frame 41 needs a count of
      // at least 42, and an equal number is refused too.
      if (!out->changes.empty() && out->frames <= out->changes.back().frame) {
        return Refuse(why, "the end says " + std::to_string(out->frames) +
                               " frames, but a change is at frame " +
                               std::to_string(out->changes.back().frame));
      }
      if (size - at != 8) return Refuse(why, "bytes after the end" + where);
      return true;
    }
    if (!out->changes.empty() && frame <= out->changes.back().frame) {
      return Refuse(why, "frames out of order" + where + ": frame " + std::to_string(frame) +
                             " after frame " + std::to_string(out->changes.back().frame));
    }
    if (size - at < 5) return Refuse(why, "a change cut short" + where);
    const size_t keys = data[at + 4];
    // Five bytes are known to be there, so the subtraction cannot wrap. This one check covers the
    // key codes and the pad block, which are read below without further tests.
    if (size - at - 5 < keys + kPadBytes) return Refuse(why, "a change cut short" + where);
    InputRecord::Change change;
    change.frame = frame;
    const uint8_t* codes = data + at + 5;
    for (size_t k = 0; k < keys; ++k) {
      // Strictly rising codes also rule out a key listed twice, so a set of held keys has just one
      // accepted form.
      if (k > 0 && codes[k] <= codes[k - 1]) return Refuse(why, "key codes out of order" + where);
      change.held.SetKey(codes[k], true);
    }
    // Offsets in the 13-byte block: flags 0, buttons 1 and 2, triggers 3 and 4, then four axes of
    // two bytes from 5 on.
    const uint8_t* pad = codes + keys;
    if ((pad[0] & ~kPadConnected) != 0) return Refuse(why, "unknown pad flags" + where);
    change.held.pad_connected = (pad[0] & kPadConnected) != 0;
    change.held.pad.buttons = GetU16(pad + 1);
    change.held.pad.left_trigger = pad[3];
    change.held.pad.right_trigger = pad[4];
    change.held.pad.lx = static_cast<int16_t>(GetU16(pad + 5));
    change.held.pad.ly = static_cast<int16_t>(GetU16(pad + 7));
    change.held.pad.rx = static_cast<int16_t>(GetU16(pad + 9));
    change.held.pad.ry = static_cast<int16_t>(GetU16(pad + 11));
    out->changes.push_back(change);
    at += 5 + keys + kPadBytes;
  }
}

bool ReadInputRecordFile(const char* path, InputRecord* out, std::string* why) {
  const int fd = OpenFile(path, FileMode::kRead);
  if (fd < 0) return Refuse(why, std::string("cannot open it: ") + std::strerror(errno));
  const int64_t length = FileLength(fd);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (length < 0 || length > kInputRecordMaxBytes) {
    CloseFile(fd);
    return Refuse(why, length < 0 ? "cannot tell its length"
                                  : "it holds more than " + std::to_string(kInputRecordMaxBytes) + " bytes");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  // An empty file skips the read and is then refused by the decoder for its missing header.
  const int64_t read = length == 0 ? 0 : ReadFileAt(fd, bytes.data(), length, 0);
  CloseFile(fd);
  if (read != length) return Refuse(why, "cannot read it whole");
  return DecodeInputRecord(bytes.data(), bytes.size(), out, why);
}

// ------------------------------------------------------------- recorder

InputRecorder::~InputRecorder() {
  // No end is written here, so a recording dropped without Close reads back as cut short.
  if (file_ != nullptr) std::fclose(file_);
}

bool InputRecorder::Open(const char* path, std::string* why) {
  path_ = path;
  file_ = std::fopen(path, "wb");
  if (file_ == nullptr) return Refuse(why, std::string("cannot create it: ") + std::strerror(errno));
  if (!Write(EncodeHeader())) return Refuse(why, failure_);
  return true;
}

bool InputRecorder::Write(const std::vector<uint8_t>& bytes) {
  if (file_ == nullptr) return false;
  // Flushed at once, so that a run that dies keeps what it played.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
    // The message is built before fclose, which may change errno. With file_ null and failure_
    // set, later EndFrame and Close calls return false without touching the file.
    failure_ = std::string("cannot write it: ") + std::strerror(errno);
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool InputRecorder::EndFrame(uint32_t frame) {
  HeldInput held;
  {
    // The lock covers only the copy, so a slow disk write below does not hold up a read on another
    // thread.
    std::lock_guard<std::mutex> hold(lock_);
    held = held_;
  }
  if (!failure_.empty()) return false;
  // any_written_ forces out the first frame's state even when nothing is held, where it would
  // equal the untouched written_.
  if (any_written_ && held == written_) return true;
  any_written_ = true;
  written_ = held;
  return Write(EncodeChange(frame, held));
}

bool InputRecorder::Close(uint32_t frames) {
  if (!failure_.empty()) return false;
  // Never opened or already closed: nothing to finish, so a second Close is harmless.
  if (file_ == nullptr) return true;
  const bool written = Write(EncodeEnd(frames));
  // A failed Write has already closed the file and set file_ to null, so it must be tested again.
  // fclose can fail as well, and that counts as a failed recording.
  if (file_ != nullptr && std::fclose(file_) != 0 && written) {
    failure_ = std::string("cannot write it: ") + std::strerror(errno);
  }
  file_ = nullptr;
  return failure_.empty();
}

bool InputRecorder::ReadKeyboard(uint8_t* keys) {
  // A failed read leaves held_ as it was, so the keys last seen still count as held at the next
  // EndFrame.
  if (!inner_->ReadKeyboard(keys)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  for (int code = 0; code < kKeyStateSize; ++code) held_.SetKey(code, (keys[code] & 0x80) != 0);
  return true;
}

bool InputRecorder::ReadPad(uint32_t user, PadSample* out) {
  const bool connected = inner_->ReadPad(user, out);
  // Only user 0 is recorded; other pads pass through unnoted.
  if (user != 0) return connected;
  std::lock_guard<std::mutex> hold(lock_);
  held_.pad_connected = connected;
  // Without a pad the inner source may have left out untouched, so a sample at rest is stored
  // instead of whatever the caller had there.
  held_.pad = connected ? *out : PadSample{};
  held_.pad.packet = 0;
  return connected;
}

// --------------------------------------------------------------- player

bool InputPlayer::SetFrame(uint32_t frame) {
  std::lock_guard<std::mutex> hold(lock_);
  const HeldInput before = held_;
  // Catches up when frames are skipped: with changes at 3 and 7, SetFrame(10) passes both and
  // keeps the state from 7. next_ only moves forward, so an earlier frame does not bring back an
  // earlier state.
  while (next_ < record_.changes.size() && record_.changes[next_].frame <= frame) {
    held_ = record_.changes[next_].held;
    ++next_;
  }
  bool ended_now = false;
  // With 42 frames recorded, frame 42 is the first past the end. ended_ lets this be reported by a
  // single call, while the clearing below runs on each call after it.
  if (frame >= record_.frames && !ended_) {
    ended_ = true;
    ended_now = true;
  }
  if (ended_) {
    // Nothing held past the end; a pad stays connected, at rest.
    const bool pad = held_.pad_connected;
    held_ = HeldInput{};
    held_.pad_connected = pad;
  }
  // Compared after the clearing, so letting go at the end counts as a change. Keys are part of the
  // comparison, so a key change alone moves the packet number too.
  if (!(held_ == before)) ++packet_;
  return ended_now;
}

bool InputPlayer::ReadKeyboard(uint8_t* keys) {
  std::lock_guard<std::mutex> hold(lock_);
  for (int code = 0; code < kKeyStateSize; ++code) keys[code] = held_.KeyDown(code) ? 0x80 : 0;
  return true;
}

bool InputPlayer::ReadPad(uint32_t user, PadSample* out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (user != 0 || !held_.pad_connected) return false;
  *out = held_.pad;
  // Replaces the packet copied from the record, which carries no packet number of its own.
  out->packet = packet_;
  return true;
}

}  // namespace qv::platform
