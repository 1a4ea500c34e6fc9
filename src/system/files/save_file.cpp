/*
 * Builds a save file as one flat image, a 32 KB header block followed by the payload, and takes
 * such a file apart again. Calls that take a path resolve it first, then reach the disk through
 * the platform layer or a CFileIO slot. The writer stamps the payload length into the header
 * block, and the reader accepts a file only when that stamp agrees with the file's real length, so
 * both must keep the same layout. Nothing is remembered between calls.
 */
#include "system/files/save_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/core/file_system.h"
#include "platform/core/user_paths.h"
#include "system/files/file_io.h"
#include "system/memory/memory.h"

namespace {

// Where a relative save path lives; false for a path that is not confined
// to the user's data folder.
bool ResolvePath(const char* path, bool for_writing, std::string* out) {
  return qv::platform::UserDataPath(path, for_writing, out);
}

// Overwrites the last byte of each text, so a name that fills all 1024 bytes keeps 1023 characters
// and string functions cannot run on into the next field.
void TerminateTexts(SaveFileHeader* header) {
  header->name[kSaveNameBytes - 1] = '\0';
  header->detail[kSaveDetailBytes - 1] = '\0';
}

}  // namespace

// Reads only payloadLength from the request. The fields go in by memcpy, so the stamp pointer
// needs no alignment, but 32 bytes must be writable behind it.
void SaveFileStamp(void* stamp, const SaveWriteRequest* request) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const uint32_t length = static_cast<uint32_t>(request->payloadLength);
  const uint8_t flag[4] = {1, 0, 0, 0};
  // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2 and is stored as
  // 2024 and 3.
  const int32_t when[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour,        local.tm_min,     local.tm_sec};
  auto* out = static_cast<uint8_t*>(stamp);
  std::memcpy(out, &length, 4);
  // Bytes 5..7 keep what the caller's record held.
  std::memcpy(out + 4, flag, 1);
  std::memcpy(out + 8, when, sizeof when);
}

int SaveFileWrite(const SaveWriteRequest* request) {
  if (request == nullptr || request->payloadLength <= 0 || request->payload == nullptr) return -1;
  std::string path;
  if (!ResolvePath(request->path, true, &path)) return -1;

  const size_t length = size_t{kSaveHeaderBlockBytes} + static_cast<size_t>(request->payloadLength);
  // The reader handles sizes as int32_t, so header block and payload together must fit one: the
  // largest payload is 2147483647 - 32768 = 2147450879 bytes.
  if (length > INT32_MAX) return -1;
  auto* image = static_cast<uint8_t*>(AlignedMalloc(length, 16));
  if (image == nullptr) return -1;
  // Without this the part of the block after the header, or the whole block when no header is
  // given, would carry old heap contents into the file.
  std::memset(image, 0, length);
  // Must come before the stamp, which would otherwise be overwritten by the caller's old length
  // and date.
  if (request->header != nullptr) std::memcpy(image, request->header, sizeof(SaveFileHeader));
  SaveFileStamp(image + kSaveStampOffset, request);
  std::memcpy(image + kSaveHeaderBlockBytes, request->payload, static_cast<size_t>(request->payloadLength));

  // A file of this write's own beside the target, renamed over it: saves of
  // one slot at once never write into each other's file.
  const int result = qv::platform::ReplaceFileContents(path.c_str(), image, static_cast<int64_t>(length));
  if (result == 0 && request->header != nullptr) {
    std::memcpy(request->header, image, sizeof(SaveFileHeader));
  }
  AlignedFree(image);
  return result;
}

int ReadSaveFileHead(const void* head, size_t head_bytes, int64_t file_length, SaveFileHeader* header,
                     uint32_t* payload_length) {
  if (head == nullptr || file_length < kSaveHeaderBlockBytes ||
      head_bytes < static_cast<size_t>(kSaveHeaderBlockBytes)) {
    return -1;
  }
  uint32_t stored = 0;
  std::memcpy(&stored, static_cast<const uint8_t*>(head) + kSaveStampOffset, sizeof stored);
  // Compared in 64 bits, so a huge stored length cannot wrap into a match. A file of 65536 bytes
  // passes only with 32768 stored.
  if (file_length - kSaveHeaderBlockBytes != int64_t{stored}) return -1;
  if (header != nullptr) {
    std::memcpy(header, head, sizeof(SaveFileHeader));
    TerminateTexts(header);
  }
  if (payload_length != nullptr) *payload_length = stored;
  return 0;
}

int SaveFileRead(const SaveReadRequest* request) {
  if (request == nullptr) return -1;
  const bool header_only = (request->flags & kSaveReadHeaderOnly) != 0;
  if (!header_only) {
    if (request->payloadSize <= 0 || request->payload == nullptr) return -1;
    // Done before anything can fail on the path or the file, so old contents never pass for loaded
    // data. A payload shorter than the buffer leaves zeros behind it.
    std::memset(request->payload, 0, static_cast<size_t>(request->payloadSize));
  }
  std::string path;
  if (!ResolvePath(request->path, false, &path)) return -1;
  const int slot = CFileIO::OpenRead(path.c_str());
  // Also taken when every file slot is in use, so -1 does not prove that the file is missing.
  if (slot < 0) return -1;

  // Not on the stack: the frame threads run on 512 KB.
  auto head = std::make_unique<uint8_t[]>(kSaveHeaderBlockBytes);
  const int32_t size = CFileIO::GetSize(slot);
  uint32_t stored = 0;
  int result = -1;
  // The size test has to come first because ReadAt does not report a read cut short by the end of
  // the file.
  if (size >= kSaveHeaderBlockBytes && CFileIO::ReadAt(slot, head.get(), kSaveHeaderBlockBytes, 0) == 0 &&
      ReadSaveFileHead(head.get(), kSaveHeaderBlockBytes, size, nullptr, &stored) == 0) {
    result = 0;
    if (!header_only && stored > 0) {
      // A stored length of 32768 with a 1000-byte buffer reads 1000 bytes and still gives 0.
      const uint32_t want = stored < static_cast<uint32_t>(request->payloadSize)
                                ? stored
                                : static_cast<uint32_t>(request->payloadSize);
      if (CFileIO::ReadAt(slot, request->payload, static_cast<int32_t>(want), kSaveHeaderBlockBytes) != 0) {
        result = -1;
      }
    }
  }
  // Failures after the open only set result instead of returning, so that the slot is given back
  // here in each case.
  CFileIO::CloseSlot(slot);
  if (result == 0 && request->header != nullptr) {
    // The head is parsed a second time, now into the caller's header, because only here is it
    // known that the payload was read too.
    ReadSaveFileHead(head.get(), kSaveHeaderBlockBytes, size, request->header, nullptr);
  }
  return result;
}

int ReadSaveHeaders(const SaveHeaderListRequest* request) {
  if (request == nullptr || request->paths == nullptr || request->count <= 0) return -1;
  for (int32_t i = 0; i < request->count; ++i) {
    SaveReadRequest read{request->paths[i], nullptr, 0,
                         request->headers != nullptr ? &request->headers[i] : nullptr, kSaveReadHeaderOnly};
    const int result = SaveFileRead(&read);
    // A failed file does not end the loop. Its headers entry keeps what it held, so results[i]
    // decides whether that entry may be used.
    if (request->results != nullptr) request->results[i] = result;
  }
  return 0;
}

int SaveFileDelete(const char* path) {
  std::string full;
  if (!ResolvePath(path, false, &full)) return -1;
  return qv::platform::RemoveFile(full.c_str());
}

int SaveFileKeepAside(const char* path, char* aside, size_t aside_size) {
  if (aside == nullptr || aside_size == 0) return -1;
  aside[0] = '\0';
  std::string full;
  if (!ResolvePath(path, false, &full) || !qv::platform::PathExists(full.c_str())) return -1;
  std::string suffix = ".bad";
  // Tries ".bad", then ".bad.1" to ".bad.999"; when all 1000 names are taken, n reaches 1000 and
  // the call gives up.
  for (int n = 1; qv::platform::PathExists((full + suffix).c_str()); ++n) {
    if (n > 999) return -1;
    suffix = ".bad." + std::to_string(n);
  }
  // The new name is formatted before the rename, so an aside buffer that is too small fails while
  // the file is still in its place.
  const int written = std::snprintf(aside, aside_size, "%s%s", path, suffix.c_str());
  if (written < 0 || static_cast<size_t>(written) >= aside_size ||
      qv::platform::RenameFile(full.c_str(), (full + suffix).c_str()) != 0) {
    aside[0] = '\0';
    return -1;
  }
  return 0;
}

bool SaveFileExistsAt(const char* path) {
  std::string full;
  return ResolvePath(path, false, &full) && FileExists(full.c_str());
}

bool SaveFileBlockedAt(const char* path) {
  std::string full;
  return ResolvePath(path, false, &full) && qv::platform::IsOtherThanFile(full.c_str());
}

int SaveFileRemoveLeftovers(const char* path) {
  std::string full;
  if (!ResolvePath(path, false, &full)) return 0;
  return qv::platform::RemoveLeftoversBeside(full.c_str(), static_cast<int64_t>(std::time(nullptr)) - 60);
}
