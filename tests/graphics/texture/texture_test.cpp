// Texture objects on the null device: packs of image files, shared slots,
// render targets and the per-stage binding cache.
#include "graphics/texture/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/null_renderer.h"
#include "graphics/texture/texture_binding.h"
#include "support/image_files.h"

namespace {

using qv::gfx::DeviceOp;

// Exercises CTexture on a device that counts its calls. Packs built in memory go through
// LoadInMemory, and the records that come back are checked for size, sampler settings and links.
// Slots made by AllocSlots can hold records of another object, so a setting made through one shows
// in the other. The binding cache and the device counts carry over from call to call, so the
// binding tests forget the first and zero the second before they measure.
std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, a});
  return rgba;
}

class TextureTest : public NullRendererTest {
 protected:
  // One image has two sides that are no powers of two and the other has two that are, so a load
  // shows both the rounding and its absence. The PNG goes first, which the tests with a damaged
  // start table depend on.
  std::vector<uint8_t> TwoImages() {
    return qv::test::MakeTexturePack({qv::test::MakePng(3, 5, Solid(3, 5, 255, 0, 0, 255)),
                                      qv::test::MakeTga(16, 8, Solid(16, 8, 0, 255, 0, 255))});
  }
};

TEST_F(TextureTest, PackWithoutFilesLeavesTheObjectEmpty) {
  const std::vector<uint8_t> pack = qv::test::MakeTexturePack({});
  CTexture t;
  EXPECT_EQ(t.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "none"), -1);
  EXPECT_EQ(t.GetState(), CTexture::kStateEmpty);
  EXPECT_EQ(t.GetCount(), 0);
  // Eight bytes end before the third header word, so the length given has to be checked before the
  // header is read.
  EXPECT_EQ(t.LoadInMemory(pack.data(), 8, "short"), -1);
}

TEST_F(TextureTest, TwoImagesLoadRoundedToPowersOfTwoAndIndicesAreChecked) {
  const std::vector<uint8_t> pack = TwoImages();
  CTexture t;
  ASSERT_EQ(t.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "two"), 2);
  EXPECT_EQ(t.GetState(), CTexture::kStateReady);
  EXPECT_STREQ(t.GetName(), "two");
  EXPECT_EQ(t.GetCount(), 2);
  // Each side is rounded up on its own: 3 becomes 4 and 5 becomes 8, while the 16 by 8 image keeps
  // its size.
  EXPECT_EQ(t.GetWidth(0), 4);
  EXPECT_EQ(t.GetHeight(0), 8);
  EXPECT_EQ(t.GetWidth(1), 16);
  EXPECT_EQ(t.GetHeight(1), 8);
  EXPECT_EQ(t.GetTexture(2), nullptr);
  EXPECT_EQ(t.GetTexture(-1), nullptr);
  EXPECT_EQ(t.GetWidth(5), 0);
  const TextureRecord* r = t.GetTexture(0);
  ASSERT_NE(r, nullptr);
  // A loaded record is its own source. A freshly loaded one also starts with address and mip
  // filter values of 0, unlike a record whose file could not be decoded.
  EXPECT_EQ(r->attached, r);
  EXPECT_EQ(r->kind, kTextureFromMemory);
  EXPECT_EQ(r->address_u, 0);
  EXPECT_EQ(r->mip_filter, 0);
  // Loading again needs a release first.
  EXPECT_EQ(t.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "again"), -1);
  // The manager is shared by the whole process, so only the difference counts: each of the two
  // records is registered, and Release takes both out.
  const size_t registered = GetRecoverResourceManager().TextureCount();
  t.Release();
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(GetRecoverResourceManager().TextureCount(), registered - 2);
}

TEST_F(TextureTest, FilesOutsideTheEntryBecomeEmptyRecords) {
  const std::vector<uint8_t> good = TwoImages();
  // Header words sit at byte offsets in a byte vector, so memcpy writes them without an aligned
  // pointer.
  auto put = [](std::vector<uint8_t>& p, size_t at, uint32_t v) { std::memcpy(&p[at], &v, 4); };
  struct Case {
    const char* name;
    // The word at 16 is both the end of the first file and the start of the second. A huge value
    // there spoils both; 0 leaves the first file without bytes and lets the second begin at the
    // PNG. The word at 8 ends only the last file.
    size_t at;  // header word to replace
    uint32_t value;
    bool first_loads, second_loads;
  } cases[] = {
      {"data end past the entry", 8, 0x7FFFFFF0u, true, false},
      {"second start past the entry", 16, 0x7FFFFFF0u, false, false},
      {"second start before the first", 16, 0, false, true},
      {"data offset past the entry", 0, 0xFFFFFFF0u, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pack = good;
    put(pack, c.at, c.value);
    CTexture t;
    // A bad file range does not fail the load. The count stays 2, so the index of a good image is
    // the same whatever happened to its neighbour.
    ASSERT_EQ(t.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), c.name), 2);
    EXPECT_EQ(t.GetTexture(0)->texture != nullptr, c.first_loads);
    EXPECT_EQ(t.GetTexture(1)->texture != nullptr, c.second_loads);
  }
  // A count whose start table runs past the entry is no pack.
  std::vector<uint8_t> pack = good;
  // 0x40000000 starts of four bytes each make 2^32 bytes, which is 0 in 32-bit arithmetic. The
  // size test must not wrap, or this table would seem to fit.
  put(pack, 4, 0x40000000u);
  CTexture t;
  EXPECT_EQ(t.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "long table"), -1);
  EXPECT_EQ(t.GetState(), CTexture::kStateEmpty);
}

TEST_F(TextureTest, FileInNoKnownFormatGivesAnEmptyRecord) {
  const std::vector<uint8_t> pack =
      qv::test::MakeTexturePack({{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}});
  CTexture t;
  // The record exists though its texture is null, so callers must test the texture and not just
  // the record. Its width reads 0.
  ASSERT_EQ(t.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "junk"), 1);
  EXPECT_EQ(t.GetTexture(0)->texture, nullptr);
  EXPECT_EQ(t.GetTexture(0)->mip_filter, 2);
  EXPECT_EQ(t.GetWidth(0), 0);
}

TEST_F(TextureTest, SharedSlotSettingsReachTheSourceRecord) {
  const std::vector<uint8_t> pack = TwoImages();
  CTexture a, b;
  ASSERT_EQ(a.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "a"), 2);
  EXPECT_EQ(b.ShareFrom(&a, 0, 1), -1);  // b has no records yet
  ASSERT_EQ(b.AllocSlots("b", 2), 1);
  EXPECT_EQ(b.GetTexture(1), nullptr);
  ASSERT_EQ(b.ShareFrom(&a, 0, 1), 1);
  // The write goes through b's slot 1 to the one record both objects see, hence a's record 0
  // changes. There is no private copy of the settings.
  b.SetMinFilter(1, 0);
  EXPECT_EQ(a.GetTexture(0)->min_filter, 0);
  EXPECT_EQ(b.GetWidth(1), 4);
  // A source index that a does not have still answers 1, and slot 0 then reads as null. The return
  // value alone does not tell that a record was linked.
  EXPECT_EQ(b.ShareFrom(&a, 7, 0), 1);
  EXPECT_EQ(b.GetTexture(0), nullptr);
  EXPECT_EQ(b.SetSlotData(nullptr, 0), -1);
  ASSERT_EQ(b.SetSlotData(a.GetTexture(1), 0), 1);
  EXPECT_EQ(b.GetTexture(0), a.GetTexture(1));
  // A slot outside the set is refused, never written past the records.
  for (int slot : {-1, 2, 4}) {
    EXPECT_EQ(b.SetSlotData(a.GetTexture(1), slot), -1) << slot;
    EXPECT_EQ(b.ShareFrom(&a, 0, slot), -1) << slot;
  }
  // The refused calls left the earlier link in slot 1 as it was.
  EXPECT_EQ(b.GetTexture(1), a.GetTexture(0));
}

TEST_F(TextureTest, RenderTargetsTakeTheirFormatAndThe24BitFlagWins) {
  CTexture argb, rgb;
  ASSERT_EQ(argb.Create(64, 32, "argb", false, 0, 2, 0), 1);
  EXPECT_EQ(argb.Create(64, 32, "again", false, 0, 1, 0), -1);
  // Only the fourth argument differs in kind from the first call: with it set, the same format
  // argument 0 gives R8G8B8 instead of A8R8G8B8.
  ASSERT_EQ(rgb.Create(64, 32, "rgb", true, 0, 1, 0), 1);
  EXPECT_EQ(argb.GetCount(), 2);
  EXPECT_EQ(argb.GetTexture(1)->format, qv::gfx::PixelFormat::kA8R8G8B8);
  EXPECT_EQ(argb.GetTexture(1)->kind, kTextureRenderTarget);
  EXPECT_EQ(argb.GetWidth(1), 64);
  EXPECT_EQ(rgb.GetFormatIndex(), kTextureFormatR8G8B8);
  EXPECT_EQ(rgb.GetTexture(0)->format, qv::gfx::PixelFormat::kR8G8B8);
}

TEST_F(TextureTest, BindingTheSameRecordTwiceReachesTheDeviceOnce) {
  CTexture t;
  ASSERT_EQ(t.Create(16, 16, "t", false, 0, 1, 0), 1);
  // A binding left in the cache could swallow the first bind. The counts are zeroed after Create,
  // so what creation does on the device is not counted.
  ForgetTextureBindings();
  device_->ResetCallCounts();
  BindTexture(&t, 0, 0);
  BindTexture(&t, 0, 0);
  BindTexture(&t, 1, 0);  // out of range: nothing
  EXPECT_EQ(Calls(DeviceOp::kSetTexture), 1u);
  EXPECT_EQ(device_->BoundTexture(0), t.GetTexture(0)->texture);
  // Once the cache is forgotten, the same record has to reach the device again, which makes the
  // second call.
  ForgetTextureBindings();
  BindTexture(&t, 0, 0);
  EXPECT_EQ(Calls(DeviceOp::kSetTexture), 2u);
}

TEST_F(TextureTest, VertexSamplersBindOnceAndTakeTheirStatesOnThePixelStage) {
  CTexture t;
  ASSERT_EQ(t.Create(16, 16, "t", false, 0, 1, 0), 1);
  TextureRecord* r = t.GetTexture(0);
  // Set on the record directly, so it reaches the device only when the record is bound.
  r->address_u = 1;  // mirror
  ForgetTextureBindings();
  device_->ResetCallCounts();
  struct Case {
    int index;
    TextureRecord* record;
    bool answer;
  };
  // Index 4 lands on vertex sampler 3, and its sampler states go to stage 4 while that stage's own
  // texture stays null. The refused cases come first, so the single device call counted below
  // belongs to the first good bind.
  const Case cases[] = {{0, r, false}, {5, r, false}, {4, nullptr, false}, {4, r, true}, {4, r, true}};
  for (const auto& c : cases) EXPECT_EQ(BindVertexTextureRecord(c.index, c.record), c.answer) << c.index;
  EXPECT_EQ(Calls(DeviceOp::kSetTexture), 1u);  // the repeat costs nothing
  EXPECT_EQ(device_->BoundTexture(qv::gfx::kVertexSampler0 + 3), r->texture);
  EXPECT_EQ(device_->BoundTexture(4), nullptr);
  EXPECT_EQ(device_->GetSamplerStateValue(4, qv::gfx::SamplerState::kAddressU),
            static_cast<uint32_t>(qv::gfx::kAddressMirror));
}

TEST_F(TextureTest, CapturingIntoASlotWithoutRecordChangesNothing) {
  CTexture t;
  ASSERT_EQ(t.AllocSlots("slots", 2), 1);
  device_->ResetCallCounts();
  // Slot 0 is inside the set but has no record, and slot 5 is outside it. Both must be refused
  // before any device work starts, which the loop over the device operations checks.
  EXPECT_EQ(t.CaptureScreen(0, 0, 0, 0, 0), -1);
  EXPECT_EQ(t.CaptureScreen(5, 0, 0, 0, 0), -1);
  EXPECT_EQ(t.BeginRenderToTexture(0), -1);
  for (int op = 0; op < static_cast<int>(DeviceOp::kCount); ++op) {
    EXPECT_EQ(Calls(static_cast<DeviceOp>(op)), 0u) << "device op " << op;
  }
}

TEST_F(TextureTest, RecoverableRecordsComeBackAfterAResetWithTheirLinks) {
  const std::vector<uint8_t> pack = TwoImages();
  CTexture images, targets, slots;
  ASSERT_EQ(images.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "images"), 2);
  ASSERT_EQ(targets.Create(64, 32, "targets", false, 0, 1, 0), 1);
  ASSERT_EQ(slots.AllocSlots("slots", 1), 1);
  ASSERT_EQ(slots.ShareFrom(&images, 1, 0), 1);
  // Record 1 is the shared one. Loading gives 0 here, so a 1 after the reset shows that the
  // setting was kept and not made anew.
  images.SetAddressU(1, 1);
  CRecoverResourceManager& manager = GetRecoverResourceManager();
  manager.ReleaseRenderTargets();
  // The record stays reachable between the two manager calls, but its texture is gone until the
  // second one. That keeps the pointer in the sharing slot valid across the reset.
  EXPECT_EQ(images.GetTexture(0)->texture, nullptr);
  manager.RecreateRenderTargets();
  EXPECT_EQ(images.GetWidth(0), 4);
  EXPECT_EQ(slots.GetTexture(0), images.GetTexture(1));
  EXPECT_EQ(slots.GetWidth(0), 16);
  EXPECT_EQ(slots.GetTexture(0)->address_u, 1);
  // Render targets come back at the screen's size.
  EXPECT_EQ(targets.GetWidth(0), kScreenWidth);
}

}  // namespace
