#pragma once
// Flat models of quads for the UI packages' writers: each quad its own
// mesh and material, in the z = 0 plane, with a bone list whose bone 0 is
// the root at the origin and the named bones after it.
#include <cstdint>
#include <string>
#include <vector>

#include "support/rmd_writer.h"

namespace qv::test {

struct UiQuadPoint {
  float x, y;
};

struct UiQuadBone {
  std::string name;
  UiQuadPoint at;
};

struct UiQuadAt {
  UiQuadPoint centre, half;
  const char* material;
  int32_t slot = 0;  // the texture slot of the material's binding 0
};

// Quads each its own mesh and material (binding 0 on the quad's texture
// slot, every slot texture 0 of the set), skinned whole to bone 0 at the
// origin, then the named bones.
RmdPlan UiQuadsPlan(const std::vector<UiQuadAt>& quads, const std::vector<UiQuadBone>& bones);
// Quads skinned each whole to its own bone (an index of the plan's bones:
// 0 the root, then the named bones from 1).
RmdPlan UiSkinnedQuadsPlan(const std::vector<UiQuadAt>& quads, const std::vector<int32_t>& quad_bones,
                           const std::vector<UiQuadBone>& bones);

}  // namespace qv::test
