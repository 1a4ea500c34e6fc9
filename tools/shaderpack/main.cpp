// shaderpack: builds the shader package "shader/initLoad.cat" from the GLSL
// sources of the shaders folder and its list, package.txt (read that file
// for the list's form).
//
// The package is a cat file whose type-0 group holds: entry 0 a short
// description; entry 1 a nested cat whose type-0 entries are the vertex
// programs; entry 2 the same for the pixel programs; entry 3 one 20-byte
// descriptor per shader id; entry 4 one 32-bit flag word per pixel program.
// Each program is GLSL source text for the OpenGL device.
//
// With --effect it builds the effect runtime's shader archive instead, from
// shaders/effect/programs.txt (read that file for its form), as a C++
// source that defines FxBuiltInShaderArchive. The archive is three
// sections, each {count, table bytes, data bytes, 0}, then count entries
// of {index, blob offset, blob size}, then the blobs at 16-byte boundaries
// with zero padding: the vertex programs, the pixel programs, and an empty
// third section.
//
// usage: shaderpack LIST OUTPUT
//        shaderpack --effect LIST OUTPUT.cpp
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kShaderIds = 110;
constexpr const char* kCommonSource = "common.glsl";
// The most read of the list or of one source. Ours are a few kilobytes
// each; a mebibyte is far above any of them and stops an endless input
// (a device, a pipe that never ends) before it fills the memory.
constexpr size_t kMaxInputBytes = size_t{1} << 20;

const char kUsage[] =
    "usage: shaderpack LIST OUTPUT\n"
    "       shaderpack --effect LIST OUTPUT.cpp\n"
    "Builds the shader package OUTPUT from LIST (shaders/package.txt) and the\n"
    "GLSL sources beside it. Exit status: 0 on success, 1 on a bad list or\n"
    "source, a failed write or bad arguments; a failed build leaves OUTPUT\n"
    "as it was.\n";

// ------------------------------------------------------------ cat writer

struct Entry {
  std::string name;
  std::vector<uint8_t> data;
};

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void SetU32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
size_t Align16(size_t v) { return (v + 15) & ~size_t{15}; }

// A group: flags (bit 0: names follow the sizes), count, three zero words,
// then the entries' offsets and sizes (from the group's start) and the
// names' offsets; entries at 16-byte boundaries, then the names.
std::vector<uint8_t> BuildGroup(const std::vector<Entry>& entries) {
  const size_t n = entries.size();
  std::vector<uint8_t> out;
  PutU32(&out, 1);
  PutU32(&out, static_cast<uint32_t>(n));
  for (int i = 0; i < 3; ++i) PutU32(&out, 0);
  const size_t tables = out.size();
  out.resize(tables + 12 * n, 0);
  for (size_t i = 0; i < n; ++i) {
    out.resize(Align16(out.size()), 0);
    SetU32(&out, tables + 4 * i, static_cast<uint32_t>(out.size()));
    SetU32(&out, tables + 4 * (n + i), static_cast<uint32_t>(entries[i].data.size()));
    out.insert(out.end(), entries[i].data.begin(), entries[i].data.end());
  }
  for (size_t i = 0; i < n; ++i) {
    SetU32(&out, tables + 4 * (2 * n + i), static_cast<uint32_t>(out.size()));
    out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
    out.push_back(0);
  }
  out.resize(Align16(out.size()), 0);
  return out;
}

// A cat of one group of type 0: "CAT", the group count, a zero word, then
// per group its offset, size, type and entry count.
std::vector<uint8_t> BuildCat(const std::vector<Entry>& entries) {
  const std::vector<uint8_t> group = BuildGroup(entries);
  std::vector<uint8_t> out;
  PutU32(&out, 0x00544143);
  PutU32(&out, 1);
  PutU32(&out, 0);
  const size_t at = Align16(12 + 16);
  PutU32(&out, static_cast<uint32_t>(at));
  PutU32(&out, static_cast<uint32_t>(group.size()));
  PutU32(&out, 0);
  PutU32(&out, static_cast<uint32_t>(entries.size()));
  out.resize(at, 0);
  out.insert(out.end(), group.begin(), group.end());
  return out;
}

// ------------------------------------------------------------------ list

struct Program {
  std::string name;
  std::string source;
  std::vector<std::string> defines;
  uint32_t flags = 0;
  int index = -1;  // first index in its nested cat
};

struct Shader {
  bool listed = false;
  uint32_t key = 0;
  int kind = 0;
  int setup = 0;
  std::string pass[2][3];  // vertex, skinned vertex, pixel
};

struct List {
  std::vector<Program> vertex;
  std::vector<Program> pixel;
  Shader shaders[kShaderIds];
};

bool Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "shaderpack: %s: %s\n", where.c_str(), what.c_str());
  return false;
}

// The whole of a file, at most kMaxInputBytes of it. False with the reason.
bool ReadFile(const std::string& path, std::string* out, std::string* why) {
  out->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    ok = false;
    *why = "a folder, not a file";
  }
  char chunk[65536];
  while (ok) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      *why = std::strerror(errno);
    } else if (n == 0) {
      break;
    } else if (out->size() + static_cast<size_t>(n) > kMaxInputBytes) {
      ok = false;
      *why = "longer than the " + std::to_string(kMaxInputBytes) + " bytes a list or source may have";
    } else {
      out->append(chunk, static_cast<size_t>(n));
    }
  }
  close(fd);
  if (!ok) out->clear();
  return ok;
}

bool ParseInt(const std::string& text, long low, long high, int* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseList(const std::string& path, List* list) {
  std::string text, why;
  if (!ReadFile(path, &text, &why)) return Fail(path, "cannot read the list: " + why);
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = path + ":" + std::to_string(number);
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "vertex" && w.size() >= 3) {
      list->vertex.push_back(Program{w[1], w[2], {w.begin() + 3, w.end()}, 0, -1});
    } else if (w[0] == "pixel" && w.size() >= 4) {
      int flags = 0;
      if (!ParseInt(w[3], 0, INT32_MAX, &flags)) return Fail(where, "bad flag word " + w[3]);
      list->pixel.push_back(Program{w[1], w[2], {w.begin() + 4, w.end()}, static_cast<uint32_t>(flags), -1});
    } else if (w[0] == "shader" && (w.size() == 8 || w.size() == 11)) {
      int id = 0;
      Shader s;
      if (!ParseInt(w[1], 0, kShaderIds - 1, &id)) return Fail(where, "bad shader id " + w[1]);
      if (list->shaders[id].listed) return Fail(where, "shader id " + w[1] + " listed twice");
      if (w[2].size() != 4) return Fail(where, "a key has four characters: " + w[2]);
      for (int i = 0; i < 4; ++i) s.key |= static_cast<uint32_t>(static_cast<uint8_t>(w[2][i])) << (8 * i);
      if (!ParseInt(w[3], -32768, 32767, &s.kind) || !ParseInt(w[4], -32768, 32767, &s.setup)) {
        return Fail(where, "bad kind or set-up");
      }
      for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 3; ++k) {
          const size_t at = 5 + 3 * static_cast<size_t>(p) + static_cast<size_t>(k);
          s.pass[p][k] = at < w.size() ? w[at] : "-";
        }
      }
      s.listed = true;
      list->shaders[id] = s;
    } else {
      return Fail(where, "cannot read the line");
    }
  }
  return true;
}

// "#version", the defines, the shared source, then the program's own.
std::string Assemble(const std::string& folder, const Program& p, bool vertex, bool coloured,
                     const std::string& common, bool* ok) {
  std::string body, why;
  if (!ReadFile(folder + "/" + p.source, &body, &why)) {
    *ok = Fail(folder + "/" + p.source, "cannot read the source: " + why);
    return {};
  }
  std::string out = "#version 330 core\n";
  out += vertex ? "#define QV_VERTEX 1\n" : "#define QV_PIXEL 1\n";
  if (coloured) out += "#define COLOURED 1\n";
  for (const std::string& d : p.defines) out += "#define " + d + " 1\n";
  out += "#line 1\n" + common + "\n#line 1\n" + body;
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

int IndexOf(const std::vector<Program>& programs, const std::string& name, bool* ok, const std::string& id) {
  if (name == "-") return -1;
  for (const Program& p : programs) {
    if (p.name == name) return p.index;
  }
  *ok = Fail("shader " + id, "no program named " + name);
  return -1;
}

bool MakeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Writes the package to a new file beside path and renames it over path:
// a build that fails part-way leaves no cut package where the game looks
// for one, and path as it was.
bool WritePackage(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".tmp.XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail(path, std::string("cannot make a file beside it: ") + std::strerror(errno));
  // mkostemp makes the file private; give it the mode a plain new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  int error = ok ? 0 : errno;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      error = errno;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  // A close can be where a delayed write reports its failure.
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) return true;
  unlink(temporary.c_str());
  return Fail(path, std::string("cannot write the package: ") + std::strerror(error != 0 ? error : EIO));
}

// ---------------------------------------------------------- effect archive

constexpr int kEffectVertexPrograms = 110;
constexpr int kEffectPixelPrograms = 436;

// One section of the effect archive.
std::vector<uint8_t> BuildSection(const std::vector<std::string>& blobs) {
  const size_t n = blobs.size();
  const size_t table = Align16(12 * n);
  std::vector<uint8_t> data;
  std::vector<uint8_t> out;
  std::vector<uint8_t> entries;
  for (size_t i = 0; i < n; ++i) {
    data.resize(Align16(data.size()), 0);
    PutU32(&entries, static_cast<uint32_t>(i));
    PutU32(&entries, static_cast<uint32_t>(data.size()));
    PutU32(&entries, static_cast<uint32_t>(blobs[i].size()));
    data.insert(data.end(), blobs[i].begin(), blobs[i].end());
  }
  data.resize(Align16(data.size()), 0);
  PutU32(&out, static_cast<uint32_t>(n));
  PutU32(&out, static_cast<uint32_t>(table));
  PutU32(&out, static_cast<uint32_t>(data.size()));
  PutU32(&out, 0);
  out.insert(out.end(), entries.begin(), entries.end());
  out.resize(16 + table, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// "#version", the stage and the switches, the shared source, the body.
std::string EffectProgram(bool vertex, const std::vector<std::string>& switches, const std::string& common,
                          const std::string& body) {
  std::string out = "#version 330 core\n";
  out += vertex ? "#define QV_VERTEX 1\n" : "#define QV_PIXEL 1\n";
  for (const std::string& s : switches) out += "#define " + s + " 1\n";
  out += "#line 1\n" + common + "\n#line 1\n" + body;
  return out;
}

int BuildEffectArchive(const std::string& list_path, const std::string& output) {
  const size_t slash = list_path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : list_path.substr(0, slash);
  std::string text, common, vertex_body, pixel_body, why;
  if (!ReadFile(list_path, &text, &why)) return Fail(list_path, "cannot read the list: " + why), 1;
  if (!ReadFile(folder + "/common.glsl", &common, &why) ||
      !ReadFile(folder + "/effect.vert", &vertex_body, &why) ||
      !ReadFile(folder + "/effect.frag", &pixel_body, &why)) {
    return Fail(folder, "cannot read the effect sources: " + why), 1;
  }
  std::vector<std::string> vertex(kEffectVertexPrograms), pixel(kEffectPixelPrograms);
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = list_path + ":" + std::to_string(number);
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const bool is_vertex = w[0] == "vertex";
    if ((!is_vertex && w[0] != "pixel") || w.size() < 2) return Fail(where, "cannot read the line"), 1;
    std::vector<std::string>& programs = is_vertex ? vertex : pixel;
    int index = 0;
    if (!ParseInt(w[1], 0, static_cast<long>(programs.size()) - 1, &index)) {
      return Fail(where, "bad index " + w[1]), 1;
    }
    if (!programs[static_cast<size_t>(index)].empty())
      return Fail(where, "index " + w[1] + " listed twice"), 1;
    programs[static_cast<size_t>(index)] =
        EffectProgram(is_vertex, {w.begin() + 2, w.end()}, common, is_vertex ? vertex_body : pixel_body);
  }
  for (size_t i = 0; i < vertex.size(); ++i) {
    if (vertex[i].empty()) return Fail(list_path, "vertex index " + std::to_string(i) + " is missing"), 1;
  }
  for (size_t i = 0; i < pixel.size(); ++i) {
    if (pixel[i].empty()) return Fail(list_path, "pixel index " + std::to_string(i) + " is missing"), 1;
  }
  std::vector<uint8_t> archive = BuildSection(vertex);
  const std::vector<uint8_t> second = BuildSection(pixel);
  const std::vector<uint8_t> third = BuildSection({});
  archive.insert(archive.end(), second.begin(), second.end());
  archive.insert(archive.end(), third.begin(), third.end());

  std::string source =
      "// Made by tools/shaderpack from shaders/effect; not to be edited.\n"
      "#include \"effect/render/fx_shader.h\"\n\nnamespace {\n\nalignas(16) const unsigned char kArchive[] = "
      "{";
  char byte[8];
  for (size_t i = 0; i < archive.size(); ++i) {
    if (i % 24 == 0) source += "\n   ";
    std::snprintf(byte, sizeof byte, " %u,", archive[i]);
    source += byte;
  }
  source +=
      "\n};\n\n}  // namespace\n\nconst uint8_t* FxBuiltInShaderArchive(uint32_t* size) {\n"
      "  if (size != nullptr) *size = sizeof(kArchive);\n  return kArchive;\n}\n";
  if (!MakeFolders(output)) return Fail(output, "cannot make its folder"), 1;
  return WritePackage(output, Bytes(source)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  if (argc == 4 && std::strcmp(argv[1], "--effect") == 0) return BuildEffectArchive(argv[2], argv[3]);
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string list_path = argv[1];
  const std::string output = argv[2];
  const size_t slash = list_path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : list_path.substr(0, slash);

  List list;
  if (!ParseList(list_path, &list)) return 1;
  std::string common, why;
  if (!ReadFile(folder + "/" + kCommonSource, &common, &why)) {
    Fail(folder + "/" + kCommonSource, "cannot read the shared source: " + why);
    return 1;
  }

  bool ok = true;
  std::vector<Entry> vertex_programs, pixel_programs;
  std::vector<uint8_t> flags;
  for (Program& p : list.vertex) {
    p.index = static_cast<int>(vertex_programs.size());
    vertex_programs.push_back({p.name, Bytes(Assemble(folder, p, true, false, common, &ok))});
    vertex_programs.push_back({p.name + "+colour", Bytes(Assemble(folder, p, true, true, common, &ok))});
  }
  for (Program& p : list.pixel) {
    p.index = static_cast<int>(pixel_programs.size());
    pixel_programs.push_back({p.name, Bytes(Assemble(folder, p, false, false, common, &ok))});
    PutU32(&flags, p.flags);
  }

  std::vector<uint8_t> descs;
  for (int id = 0; id < kShaderIds; ++id) {
    const Shader& s = list.shaders[id];
    int16_t fields[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
    for (int p = 0; p < 2 && s.listed; ++p) {
      const std::string where = std::to_string(id);
      fields[p][0] = static_cast<int16_t>(IndexOf(list.vertex, s.pass[p][0], &ok, where));
      fields[p][1] = static_cast<int16_t>(IndexOf(list.vertex, s.pass[p][1], &ok, where));
      fields[p][2] = static_cast<int16_t>(IndexOf(list.pixel, s.pass[p][2], &ok, where));
      if ((fields[p][0] < 0 && fields[p][1] < 0) != (fields[p][2] < 0)) {
        ok = Fail("shader " + where, "a pass needs both a vertex and a pixel program, or neither");
      }
    }
    for (int p = 0; p < 2; ++p) {
      for (int k = 0; k < 3; ++k) PutU16(&descs, static_cast<uint16_t>(fields[p][k]));
    }
    PutU32(&descs, s.key);
    PutU16(&descs, static_cast<uint16_t>(s.listed ? s.kind : 0));
    PutU16(&descs, static_cast<uint16_t>(s.listed ? s.setup : 0));
  }
  if (!ok) return 1;

  const std::string about = "quorvale shader package: " + std::to_string(vertex_programs.size()) +
                            " vertex programs, " + std::to_string(pixel_programs.size()) +
                            " pixel programs, " + std::to_string(kShaderIds) + " shader ids\n";
  const std::vector<Entry> package = {
      {"about", Bytes(about)},
      {"vertex", BuildCat(vertex_programs)},
      {"pixel", BuildCat(pixel_programs)},
      {"shaders", descs},
      {"pixel_flags", flags},
  };
  const std::vector<uint8_t> bytes = BuildCat(package);
  if (!MakeFolders(output)) {
    Fail(output, "cannot make its folder");
    return 1;
  }
  return WritePackage(output, bytes) ? 0 : 1;
}
