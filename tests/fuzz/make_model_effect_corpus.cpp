// Writes model-effect files, good and crafted bad, as the corpus of the
// model_effect fuzz target.
// usage: make_model_effect_corpus FOLDER   (writes FOLDER/model_effect)
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/model_effect_writer.h"

namespace {

using qv::test::BuildModelEffectFile;
using qv::test::CorpusFile;
using qv::test::ModelEffectFilePlan;
using qv::test::ModelEffectModelPlan;
using qv::test::ModelEffectMotion;
using qv::test::ModelEffectText;

// Puts together model-effect files from small model plans, each with a name, a text and a number
// of motions, and writes them as one list. Model fills a plan, File wraps one or more of them and
// has the support builder turn them into bytes, and main names the results. Broken files come from
// odd texts and names, from a flag in the plan, or from cutting the good file. The motions of a
// model are identical, so only their number varies.
ModelEffectModelPlan Model(const std::string& name, const std::string& text, int motions) {
  ModelEffectModelPlan m;
  m.name = name;
  m.text = text;
  for (int l = 0; l < motions; ++l) m.motions.push_back(ModelEffectMotion(4, 0.5f));
  return m;
}

// Takes both lists by value and moves them into the plan. Without a second argument the file has
// no material animations.
std::vector<uint8_t> File(std::vector<ModelEffectModelPlan> models, std::vector<std::string> anims = {}) {
  ModelEffectFilePlan plan;
  plan.models = std::move(models);
  plan.material_animations = std::move(anims);
  return BuildModelEffectFile(plan);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_model_effect_corpus FOLDER\n");
    // Wrong usage ends with 2, a failed write with 1, so a caller can tell them apart.
    return 2;
  }
  // Kept as a variable because the cuts further down are taken from these same bytes.
  const std::vector<uint8_t> good =
      File({Model("N", ModelEffectText(12, true), 3), Model("S", ModelEffectText(30, false), 1)}, {"N_0"});
  // The texts vary sign, spacing and digits: a number below zero, a leading blank, a letter before
  // the digits, two numbers in a row and a plus sign. The others vary the number of models, the
  // length of a name and the number of motions.
  std::vector<CorpusFile> files = {
      {"good.cat", good},
      {"minus_base.cat", File({Model("M", "-1  3D", 2)})},
      {"short_text.cat", File({Model("A", " 7", 1), Model("B", "", 1)})},
      {"not_digits.cat", File({Model("A", " x7 3D", 1), Model("B", "1 2 3D", 1), Model("C", "+12 3D", 1)})},
      {"five_models.cat",
       File({Model("A", ModelEffectText(1, true), 1), Model("B", ModelEffectText(2, true), 1),
             Model("C", ModelEffectText(3, true), 1), Model("D", ModelEffectText(4, true), 1),
             Model("E", ModelEffectText(5, true), 1)})},
      {"long_name.cat", File({Model(std::string(200, 'L'), ModelEffectText(9, true), 2)})},
      {"no_motions.cat", File({Model("Q", ModelEffectText(20, true), 0)})},
      {"empty.cat", {}},
  };
  ModelEffectModelPlan broken = Model("X", ModelEffectText(5, false), 1);
  // Set on the plan before File is called, as the builder acts on it when it makes the bytes.
  broken.broken_model = true;
  files.push_back({"broken_model.cat", File({broken})});
  // The good file must be at least 12 bytes long, since the copy runs from its start to the cut
  // without a check. The last cut takes off just four bytes.
  for (size_t cut : {size_t{12}, good.size() / 3, good.size() / 2, good.size() - 4}) {
    files.push_back(
        {"cut_" + std::to_string(cut) + ".cat", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  }
  return qv::test::WriteCorpusFolder(std::string(argv[1]) + "/model_effect", files) ? 0 : 1;
}
