#pragma once
// The programs of the device-simulated particles (fx_gpu_particles.h), in
// the GL device's GLSL. Vertex input: texel centre (TEXCOORD0), colour
// (TEXCOORD1), size (TEXCOORD2) and target position (TEXCOORD3). The state
// maps hold (position, age) and (velocity, life).

// Each point on its own texel of the state maps.
inline constexpr char kFxGpuSimulationVertexProgram[] = R"(#version 330 core
layout(location = 6) in vec2 texel;
out vec2 v_texel;
void main() {
  gl_Position = vec4(2.0 * texel.x - 1.0, 1.0 - 2.0 * texel.y, 0.0, 1.0);
  gl_PointSize = 1.0;
  v_texel = texel;
}
)";

// pc0 position, pc1 its range, pc2 velocity, pc3 its range, pc4.xy the
// noise offsets, pc5 (delay, delay range, delay spread, D), pc6 (life,
// life range, count); s0 noise, s1 shape positions, s2 shape directions.
inline constexpr char kFxGpuInitPixelProgram[] = R"(#version 330 core
in vec2 v_texel;
float Noise(float k) { return texture(s0, v_texel + k * pc[4].xy).r; }
void main() {
  vec3 shape_position = texture(s1, v_texel).xyz;
  vec3 shape_direction = texture(s2, v_texel).xyz;
  vec3 position = pc[0].xyz + pc[1].xyz * vec3(Noise(1.0), Noise(2.0), Noise(3.0)) + shape_position;
  vec3 velocity = (pc[2].xyz + pc[3].xyz * vec3(Noise(4.0), Noise(5.0), Noise(6.0))) * shape_direction;
  float life = pc[6].x + trunc(Noise(8.0) * pc[6].y);
  float d = pc[5].w;
  float j = ceil((v_texel.y * d + v_texel.x - 1.0) * d);
  float age = -(max(pc[5].x + pc[5].y * Noise(7.0), 0.0) + pc[5].z * j / pc[6].z);
  qv_color = vec4(position, min(age, 0.0));
  qv_color1 = vec4(velocity, life);
}
)";

// pc0..pc3 the node's world matrix (columns), pc4 (time step, respawn
// sign, node-space velocity sign, noise scale), pc5 gravity, pc6 (drag,
// turbulence period, turbulence start, turbulence strength); s0 noise,
// s1 and s2 the current state, s3 and s4 the initial state.
inline constexpr char kFxGpuUpdatePixelProgram[] = R"(#version 330 core
in vec2 v_texel;
void main() {
  vec4 p = texture(s1, v_texel);
  vec4 v = texture(s2, v_texel);
  float dt = pc[4].x;
  float life = v.w;
  float a = p.w + dt;
  qv_color = p;
  qv_color1 = v;
  if (dt <= 0.0) return;
  if (a <= 0.0) {
    qv_color.w = a;
    return;
  }
  if (a >= life) {
    if (pc[4].y > 0.0) {
      qv_color = vec4(texture(s3, v_texel).xyz, 0.0);
      qv_color1 = texture(s4, v_texel);
    } else {
      qv_color.w = life + 0.1;
    }
    return;
  }
  vec3 position = p.xyz;
  vec3 velocity = v.xyz;
  if (pc[4].z > 0.0 && p.w <= 0.0) {
    vec4 at = vec4(position, 1.0);
    vec4 towards = vec4(velocity, 0.0);
    position = vec3(dot(at, pc[0]), dot(at, pc[1]), dot(at, pc[2]));
    velocity = vec3(dot(towards, pc[0]), dot(towards, pc[1]), dot(towards, pc[2]));
  }
  vec3 moved = position + velocity * dt;
  velocity += pc[5].xyz * dt;
  velocity -= velocity * pc[6].x * dt;
  float period = trunc(pc[6].y * life);
  if (pc[6].w > 0.0 && a / life >= pc[6].z && period > 0.0 && mod(floor(a), period) == 0.0) {
    vec2 at = (vec2(a / life) + v_texel + moved.xy) * pc[4].w;
    vec3 n = vec3(texture(s0, at).r, texture(s0, 2.0 * at).r, texture(s0, 3.0 * at).r);
    velocity = max(length(velocity), 1.0) * normalize(velocity + pc[6].w * n);
  }
  qv_color = vec4(moved, a);
  qv_color1 = vec4(velocity, life);
}
)";

// vc0..vc3 world x view x projection (columns), vc4 the node's colour,
// vc5 (colour mix, alpha mix, cell count, cell time), vc6 (target blend
// start, end, target sign, point scale); vs0 and vs1 the state, vs2 the
// alpha ramp (its one channel), vs3 the cell rectangles.
inline constexpr char kFxGpuDrawVertexProgram[] = R"(#version 330 core
layout(location = 6) in vec2 texel;
layout(location = 7) in vec3 colour;
layout(location = 8) in float size;
layout(location = 9) in vec3 target;
out vec4 v_colour;
out vec4 v_cell;
void main() {
  vec4 p = textureLod(vs0, texel, 0.0);
  vec4 v = textureLod(vs1, texel, 0.0);
  float t = p.w / v.w;
  if (!(t > 0.0 && t <= 1.0)) {
    gl_Position = vec4(0.0);
    gl_PointSize = 0.0;
    v_colour = vec4(0.0);
    v_cell = vec4(0.0);
    return;
  }
  vec3 position = p.xyz;
  if (vc[6].z > 0.0) position = mix(position, target, clamp((t - vc[6].x) / (vc[6].y - vc[6].x), 0.0, 1.0));
  vec4 at = vec4(position, 1.0);
  gl_Position = vec4(dot(at, vc[0]), dot(at, vc[1]), dot(at, vc[2]), dot(at, vc[3]));
  float ramp = textureLod(vs2, vec2(t, 0.5), 0.0).r;
  v_colour = vec4(mix(colour, vc[4].rgb, vc[5].x), mix(ramp, vc[4].a, vc[5].y));
  gl_PointSize = vc[6].w * size / gl_Position.w;
  float frame = vc[5].w > 0.0 ? floor(max(p.w - 1.0, 0.0) / vc[5].w) : 0.0;
  v_cell = textureLod(vs3, vec2((frame + 0.5) / vc[5].z, 0.5), 0.0);
}
)";

// s0 the node's texture.
inline constexpr char kFxGpuDrawPixelProgram[] = R"(#version 330 core
in vec4 v_colour;
in vec4 v_cell;
void main() { qv_color = clamp(texture(s0, v_cell.xy + gl_PointCoord * v_cell.zw) * v_colour, 0.0, 1.0); }
)";
