// Programs of the GL device: the text the device wraps around a caller's
// GLSL (register files, samplers, the colour output, and its own main that
// applies the conventions of gl_device.h), compiling and linking.
#include <cstdio>
#include <cstring>

#include "platform/gl/gl_internal.h"

namespace qv::gfx::gl {

namespace {

// Kept on one line each, so the caller's line numbers survive with one
// #line directive.
constexpr const char* kVertexDeclarations =
    "uniform vec4 vc[256]; uniform vec4 qv_position_fix; uniform vec2 qv_point_size; uniform sampler2D vs0; "
    "uniform sampler2D vs1; uniform sampler2D vs2; uniform sampler2D vs3;";
constexpr const char* kPixelDeclarations =
    "uniform vec4 pc[224]; uniform sampler2D s0; uniform sampler2D s1; uniform sampler2D s2; "
    "uniform sampler2D s3; uniform sampler2D s4; uniform sampler2D s5; uniform sampler2D s6; "
    "uniform sampler2D s7; uniform ivec2 qv_alpha_test; layout(location = 0) out vec4 qv_color; "
    "layout(location = 1) out vec4 qv_color1; layout(location = 2) out vec4 qv_color2; "
    "layout(location = 3) out vec4 qv_color3;";

// qv_position_fix: z and w the depth map (z * scale + w * offset); xy
// stay zero (pixel edges lie on whole pixel coordinates). qv_point_size:
// the smallest and largest point size.
constexpr const char* kVertexMain = R"(#undef main
void main() {
  gl_PointSize = 1.0;
  qv_user_main();
  gl_PointSize = clamp(gl_PointSize, qv_point_size.x, qv_point_size.y);
  gl_Position.y = -gl_Position.y;
  gl_Position.z = gl_Position.z * qv_position_fix.z + gl_Position.w * qv_position_fix.w;
}
)";

// qv_alpha_test: x the compare function (8, always, when the test is off),
// y the 8-bit reference. Alpha is compared as the 8-bit value it stores.
constexpr const char* kPixelMain = R"(#undef main
void main() {
  qv_user_main();
  int f = qv_alpha_test.x;
  if (f != 8) {
    int a = int(clamp(qv_color.a, 0.0, 1.0) * 255.0 + 0.5);
    int r = qv_alpha_test.y;
    bool pass = (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||
                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);
    if (!pass) discard;
  }
}
)";

std::string InfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  if (program) {
    glGetProgramInfoLog(object, length, nullptr, log.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, log.data());
  }
  log.resize(std::strlen(log.c_str()));
  return log;
}

}  // namespace

std::string BuildStageSource(Stage stage, const std::string& program) {
  // The #version line must come first; only blank and comment lines may
  // precede it, and those are dropped.
  std::string version = "#version 330 core";
  std::string body = program;
  int body_line = 1;
  size_t pos = 0;
  for (int line = 1; pos <= program.size(); ++line) {
    size_t end = program.find('\n', pos);
    if (end == std::string::npos) end = program.size();
    size_t first = program.find_first_not_of(" \t\r", pos);
    if (first == std::string::npos || first >= end) {  // blank
      pos = end + 1;
      continue;
    }
    if (program.compare(first, 8, "#version") == 0) {
      version = program.substr(first, end - first);
      body = end < program.size() ? program.substr(end + 1) : std::string();
      body_line = line + 1;
    } else if (program.compare(first, 2, "//") == 0) {
      pos = end + 1;
      continue;
    }
    break;
  }
  std::string out;
  out.reserve(program.size() + 1024);
  out += version;
  out += "\n#define main qv_user_main\n";
  out += stage == Stage::kVertex ? kVertexDeclarations : kPixelDeclarations;
  out += "\n#line " + std::to_string(body_line) + "\n";
  out += body;
  out += "\n";
  out += stage == Stage::kVertex ? kVertexMain : kPixelMain;
  return out;
}

ShaderCode::ShaderCode(std::shared_ptr<Shared> shared, Stage stage, std::string source)
    : id(shared->NewId()), shared_(std::move(shared)), stage_(stage), source_(std::move(source)) {}

ShaderCode::~ShaderCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  shared_->QueueShader(name_, id);
}

GLuint ShaderCode::Compile() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tried_) return name_;
  tried_ = true;
  const std::string text = BuildStageSource(stage_, source_);
  GLuint shader = glCreateShader(stage_ == Stage::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  if (shader == 0) return 0;
  const char* p = text.c_str();
  glShaderSource(shader, 1, &p, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::fprintf(stderr, "OpenGL device: %s program %llu does not compile:\n%s\n",
                 stage_ == Stage::kVertex ? "vertex" : "pixel", static_cast<unsigned long long>(id),
                 InfoLog(shader, false).c_str());
    glDeleteShader(shader);
    return 0;
  }
  name_ = shader;
  return name_;
}

Program LinkProgram(GLuint vertex_shader, GLuint pixel_shader, bool clip_control) {
  Program p;
  GLuint program = glCreateProgram();
  if (program == 0) return p;
  glAttachShader(program, vertex_shader);
  glAttachShader(program, pixel_shader);
  glLinkProgram(program);
  glDetachShader(program, vertex_shader);
  glDetachShader(program, pixel_shader);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::fprintf(stderr, "OpenGL device: programs do not link:\n%s\n", InfoLog(program, true).c_str());
    glDeleteProgram(program);
    return p;
  }
  p.name = program;
  p.vc = glGetUniformLocation(program, "vc");
  p.pc = glGetUniformLocation(program, "pc");
  p.alpha_test = glGetUniformLocation(program, "qv_alpha_test");
  p.point_size = glGetUniformLocation(program, "qv_point_size");
  // The compiler keeps only the part of a register file a program uses.
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[64];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
    if (std::strncmp(name, "vc", 2) == 0 && (name[2] == '\0' || name[2] == '[')) p.vc_count = size;
    if (std::strncmp(name, "pc", 2) == 0 && (name[2] == '\0' || name[2] == '[')) p.pc_count = size;
  }
  glUseProgram(program);
  for (int unit = 0; unit < 8; ++unit) {
    const char sampler[3] = {'s', static_cast<char>('0' + unit), '\0'};
    GLint location = glGetUniformLocation(program, sampler);
    if (location >= 0) glUniform1i(location, unit);
  }
  for (uint32_t i = 0; i < kVertexSamplerCount; ++i) {
    const char sampler[4] = {'v', 's', static_cast<char>('0' + i), '\0'};
    GLint location = glGetUniformLocation(program, sampler);
    if (location >= 0) glUniform1i(location, static_cast<GLint>(SamplerUnit(kVertexSampler0 + i)));
  }
  const GLint position_fix = glGetUniformLocation(program, "qv_position_fix");
  if (position_fix >= 0) {
    const float fix[4] = {0.0f, 0.0f, clip_control ? 1.0f : 2.0f, clip_control ? 0.0f : -1.0f};
    glUniform4fv(position_fix, 1, fix);
  }
  return p;
}

}  // namespace qv::gfx::gl
