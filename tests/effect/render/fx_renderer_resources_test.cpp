// The renderer's device resources on the null device: what each creation
// asks of the device, the keyed search of the texture and program lists,
// reference counting, and that a failed creation leaves nothing behind.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <vector>

#include "effect/render/fx_renderer.h"
#include "platform/gfx/null_device.h"

namespace {

using qv::gfx::DeviceOp;
using qv::gfx::IndexFormat;
using qv::gfx::MemoryPool;
using qv::gfx::NullDevice;

// Counts the blocks it hands out, keeps the order blocks come back in, and
// can refuse requests.
class CountingAllocator final : public FxAllocator {
 public:
  // Kind 0 is the one kind served; another kind gets null, as does a request made while refuse_ is
  // set. The alignment is stored with the block because the aligned operator delete has to be
  // given the same value later.
  void* Allocate(uint32_t kind, uint32_t size, uint32_t alignment) override {
    if (kind != 0 || refuse_) return nullptr;
    void* block = ::operator new (size, std::align_val_t{alignment});
    live_[block] = alignment;
    return block;
  }
  void Free(uint32_t, void* block) override {
    auto it = live_.find(block);
    // ASSERT_NE returns from Free when it fails, so the end iterator is not dereferenced below and
    // an unknown pointer is not deleted.
    ASSERT_NE(it, live_.end()) << "a block freed twice or never handed out";
    ::operator delete (block, std::align_val_t{it->second});
    live_.erase(it);
    // The address is kept after its memory is gone, so it may be compared with other addresses but
    // not read through. The order of this vector is the order of destruction that the tests check.
    freed_.push_back(block);
  }
  size_t Live() const { return live_.size(); }
  const std::vector<const void*>& Freed() const { return freed_; }
  void Refuse(bool refuse) { refuse_ = refuse; }

 private:
  // Block address to the alignment it was allocated with. An entry leaves when its block is freed,
  // so the size is the number of blocks still handed out.
  std::map<void*, uint32_t> live_;
  std::vector<const void*> freed_;
  bool refuse_ = false;
};

// Gives each test an initialized renderer on a fresh null device. TearDown destroys the renderer
// while the device, the allocator and the textures still exist, then checks that nothing is left.
// A test that releases its records early and one that leaves them to the renderer's end both pass
// the same checks.
class FxRendererResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_ = FxRendererCreate(&allocator_);
    ASSERT_NE(renderer_, nullptr);
    // A fatal failure here or above makes gtest skip the test body, so tests can use renderer_
    // without checking it.
    ASSERT_TRUE(FxRendererInit(renderer_, &adapter_, &device_));
  }
  void TearDown() override {
    // A test that destroys the renderer itself must set renderer_ to null first, or this would
    // destroy it twice.
    FxRendererDestroy(renderer_);
    EXPECT_EQ(allocator_.Live(), 0u) << "a record outlived the renderer";
    EXPECT_EQ(device_.LiveVertexBuffers(), 0);
    EXPECT_EQ(device_.LiveIndexBuffers(), 0);
  }

  // Keys of a list in its order.
  static std::vector<uint32_t> Keys(const FxLink* head) {
    std::vector<uint32_t> keys;
    // The list is circular and the head is a bare link without a record around it, so the walk
    // starts after the head and stops on reaching it again. An empty list gives an empty vector.
    for (const FxLink* p = head->next; p != head; p = p->next) {
      // The link sits inside the header, so stepping back by its offset gives the header that
      // holds the key. This works alike for records of different types because each carries the
      // same header.
      keys.push_back(reinterpret_cast<const FxResourceHeader*>(reinterpret_cast<const char*>(p) -
                                                               offsetof(FxResourceHeader, link))
                         ->key);
    }
    return keys;
  }

  // A texture of our own device, held by the test like a host holds one.
  qv::gfx::Texture* MakeTexture() {
    qv::gfx::Texture* t = nullptr;
    EXPECT_EQ(device_.CreateTexture(4, 4, 1, 0, qv::gfx::PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &t),
              qv::gfx::GfxResult::kOk);
    // The reference from the creation is kept here and given back in the destructor, so a device
    // texture stays valid however many renderer records name it or have been destroyed.
    textures_.push_back(t);
    return t;
  }
  ~FxRendererResourcesTest() override {
    // The destructor runs after TearDown, when the renderer is gone, and before the members are
    // destroyed, so device_ is still alive for these releases.
    for (qv::gfx::Texture* t : textures_) t->Release();
  }

  // Just its address matters: it serves as a non-null opaque handle for the adapter and, in one
  // test, for a texture's extra pointer.
  int adapter_ = 0;
  NullDevice device_{qv::gfx::PresentParameters{}};
  CountingAllocator allocator_;
  FxRenderer* renderer_ = nullptr;
  std::vector<qv::gfx::Texture*> textures_;
};

TEST_F(FxRendererResourcesTest, TheRendererNeedsMemoryAndBothHandlesAndItsEndFreesEveryRecordInOrder) {
  EXPECT_EQ(FxRendererCreate(nullptr), nullptr);
  // The renderer's own block comes from the allocator too, so a refusal must come back as null
  // from the creation.
  allocator_.Refuse(true);
  EXPECT_EQ(FxRendererCreate(&allocator_), nullptr);
  allocator_.Refuse(false);

  struct Case {
    const char* what;
    void* adapter;
    qv::gfx::Device* device;
    bool ready;
  };
  const Case cases[] = {
      {"both handles", &adapter_, &device_, true},
      {"no adapter", nullptr, &device_, false},
      {"no device", &adapter_, nullptr, false},
      {"neither", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxRendererBeginScene(renderer_);
    // Each round dirties the state first. Otherwise the zeros expected below could be left over
    // from the round before and would not show that the initialization resets them.
    renderer_->applied_valid = 1;
    renderer_->pending.vertex_count = 9;
    EXPECT_EQ(FxRendererInit(renderer_, c.adapter, c.device), c.ready);
    // The device is stored even when the call answers false, so a failed initialization replaces
    // the earlier device, with null in the last two cases.
    EXPECT_EQ(renderer_->device, c.device);
    EXPECT_EQ(renderer_->applied_valid, 0u);
    EXPECT_EQ(renderer_->pending.vertex_count, 0u);
  }
  // The last case left the renderer with a null device, and creations fail without one.
  ASSERT_TRUE(FxRendererInit(renderer_, &adapter_, &device_));

  // Made in the reverse of the order the end frees them: vertex buffers,
  // index buffers, programs, textures, then the renderer. No creation
  // makes programs yet: this one is put together by hand.
  const uint16_t indices[3] = {0, 1, 2};
  const void* texture = FxCreateTextureRef(renderer_, 1, MakeTexture(), nullptr);
  // The block must come from allocator_ because the renderer's end hands it back there, and Free
  // asserts on a block it did not hand out.
  void* block = allocator_.Allocate(0, sizeof(FxProgram), kFxRecordAlignment);
  ASSERT_NE(block, nullptr);
  FxProgram* program = new (block) FxProgram{};
  program->header.owner = renderer_;
  // One reference, so that the single release at the renderer's end destroys the record.
  program->header.count = 1;
  FxListAppend(&renderer_->programs, &program->header.link);
  const void* index = FxCreateIndexBuffer(renderer_, 0, 3, 2, indices);
  const void* vertex = FxCreateDynamicVertexBuffer(renderer_, 0, 16);
  ASSERT_TRUE(texture && index && vertex);
  // Marks where the list of freed blocks stands now, so that the comparison below sees just what
  // the destruction adds.
  const size_t before = allocator_.Freed().size();
  FxRendererDestroy(renderer_);
  const std::vector<const void*> freed(allocator_.Freed().begin() + static_cast<std::ptrdiff_t>(before),
                                       allocator_.Freed().end());
  // Compares the whole sequence, so a missing, repeated or extra block fails as well as a wrong
  // order. The texture record was made first and comes fourth, just before the renderer's own
  // block.
  EXPECT_EQ(freed, (std::vector<const void*>{vertex, index, program, texture, renderer_}));
  renderer_ = nullptr;  // the fixture's end then destroys null: nothing happens
  FxRendererReleaseAll(nullptr);
}

TEST_F(FxRendererResourcesTest, BuffersAreDefaultPoolDeviceBuffersFilledFromTheirData) {
  // The first three bytes are 7, 8 and 9 and the other 45 are zero, which lets the comparison
  // below tell copied data from a buffer left all zero.
  const uint8_t vertices[48] = {7, 8, 9};
  FxVertexBuffer* fixed = FxCreateStaticVertexBuffer(renderer_, 0, vertices, sizeof vertices);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(device_.LastBufferCreation().usage, static_cast<uint32_t>(qv::gfx::kUsageWriteOnly));
  EXPECT_EQ(device_.LastBufferCreation().pool, MemoryPool::kDefault);
  EXPECT_EQ(fixed->is_static, 1u);
  EXPECT_EQ(fixed->header.count, 1);
  ASSERT_NE(fixed->buffers[0], nullptr);
  EXPECT_EQ(fixed->buffers[1], nullptr);
  EXPECT_EQ(fixed->buffers[0]->GetSize(), 48u);
  const uint8_t* held = static_cast<const uint8_t*>(FxLockVertexBuffer(fixed, 0));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(std::memcmp(held, vertices, sizeof vertices), 0);
  FxUnlockVertexBuffer(fixed, 0);
  EXPECT_EQ(FxLockVertexBuffer(fixed, 1), nullptr) << "a static record has one buffer";

  FxVertexBuffer* dynamic = FxCreateDynamicVertexBuffer(renderer_, 0, 96);
  ASSERT_NE(dynamic, nullptr);
  EXPECT_EQ(device_.LastBufferCreation().usage,
            static_cast<uint32_t>(qv::gfx::kUsageDynamic | qv::gfx::kUsageWriteOnly));
  // One buffer for the static record and two for the dynamic one.
  EXPECT_EQ(device_.LiveVertexBuffers(), 3);
  EXPECT_EQ(dynamic->is_static, 0u);
  // Each half is its own device buffer, locked whole.
  uint8_t* half0 = static_cast<uint8_t*>(FxLockVertexBuffer(dynamic, 0));
  // Locked while the first half is still locked, so two different pointers mean two separate
  // pieces of storage.
  uint8_t* half1 = static_cast<uint8_t*>(FxLockVertexBuffer(dynamic, 1));
  ASSERT_TRUE(half0 != nullptr && half1 != nullptr);
  EXPECT_NE(half0, half1);
  EXPECT_EQ(FxVertexBufferDevice(dynamic, 1), dynamic->buffers[1]);
  FxUnlockVertexBuffer(dynamic, 0);
  FxUnlockVertexBuffer(dynamic, 1);
  EXPECT_EQ(FxLockVertexBuffer(dynamic, 2), nullptr);
  // A dynamic record counts both of its halves: 48 + 2 * 96 = 240 bytes.
  EXPECT_EQ(FxRendererVertexBytes(renderer_), 48u + 2 * 96u);
  EXPECT_EQ(Keys(&renderer_->vertex_buffers), (std::vector<uint32_t>{0, 0})) << "creation appends";

  FxReleaseVertexBuffer(fixed);
  EXPECT_EQ(device_.LiveVertexBuffers(), 2);
  FxReleaseVertexBuffer(dynamic);
  EXPECT_EQ(device_.LiveVertexBuffers(), 0);
  EXPECT_TRUE(FxListEmpty(&renderer_->vertex_buffers));
}

TEST_F(FxRendererResourcesTest, IndexSizeChoosesTheIndexFormat) {
  struct Case {
    uint32_t count;
    uint32_t size;
    IndexFormat format;
    uint32_t bytes;
  };
  // Six words, 24 bytes, serve both rounds. With 2-byte indices the first 12 bytes are used, which
  // on a little-endian machine read as 0, 1, 2, 3, 4, 5; with 4-byte indices the six words are
  // taken whole.
  const uint32_t data[6] = {0x00010000, 0x00030002, 0x00050004, 6, 7, 8};
  for (const Case& c : {Case{6, 2, IndexFormat::kIndex16, 12}, Case{6, 4, IndexFormat::kIndex32, 24}}) {
    SCOPED_TRACE(c.size);
    FxIndexBuffer* b = FxCreateIndexBuffer(renderer_, 0, c.count, c.size, data);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(device_.LastBufferCreation().format, c.format);
    EXPECT_EQ(device_.LastBufferCreation().pool, MemoryPool::kDefault);
    EXPECT_EQ(b->bytes, c.bytes);
    EXPECT_EQ(b->index_size, c.size);
    // The total equals this one buffer in the second round too, so releasing the first buffer must
    // have taken its 12 bytes off again.
    EXPECT_EQ(FxRendererIndexBytes(renderer_), c.bytes);
    void* held = nullptr;
    ASSERT_EQ(FxIndexBufferDevice(b)->Lock(0, 0, &held, qv::gfx::kLockReadOnly), qv::gfx::GfxResult::kOk);
    EXPECT_EQ(std::memcmp(held, data, c.bytes), 0);
    FxIndexBufferDevice(b)->Unlock();
    FxReleaseIndexBuffer(b);
    EXPECT_EQ(device_.LiveIndexBuffers(), 0);
  }
}

TEST_F(FxRendererResourcesTest, ACountedRecordIsDestroyedWhenItsLastReferenceGoes) {
  struct Case {
    const char* what;
    int32_t count;
    int releases;
    bool destroyed;
  };
  const Case cases[] = {
      {"one reference, one release", 1, 1, true},
      {"two references, one release", 2, 1, false},
      {"two references, two releases", 2, 2, true},
      {"count already 0: destroyed at once", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxTextureRef* t = FxCreateTextureRef(renderer_, 40, MakeTexture(), nullptr);
    FxVertexBuffer* b = FxCreateDynamicVertexBuffer(renderer_, 0, 32);
    ASSERT_TRUE(t != nullptr && b != nullptr);
    // The count is written directly, which lets the table start from any value, including 0, where
    // a release must destroy the record and not count below zero.
    t->header.count = b->header.count = c.count;
    for (int i = 0; i < c.releases; ++i) {
      FxReleaseTextureRef(t);
      FxReleaseVertexBuffer(b);
    }
    EXPECT_EQ(FxFindTexture(renderer_, 40) == nullptr, c.destroyed);
    EXPECT_EQ(FxListEmpty(&renderer_->vertex_buffers), c.destroyed);
    // A dynamic record owns two device buffers, and they go together with the record or not at
    // all.
    EXPECT_EQ(device_.LiveVertexBuffers(), c.destroyed ? 0 : 2);
    // The surviving case has 2 - 1 = 1 reference left, so one more release destroys each record.
    // Without it the next round would still find key 40 and count two buffers too many.
    if (!c.destroyed) {
      EXPECT_EQ(t->header.count, c.count - c.releases);
      FxReleaseTextureRef(t);
      FxReleaseVertexBuffer(b);
    }
  }
  // A null record is accepted by each of the release functions.
  FxReleaseTextureRef(nullptr);
  FxReleaseVertexBuffer(nullptr);
  FxReleaseIndexBuffer(nullptr);
  FxProgramRelease(nullptr);
}

TEST_F(FxRendererResourcesTest, ASearchSortsTheListByKeyAndFindsOnlyEqualKeys) {
  EXPECT_EQ(FxFindTexture(renderer_, 3), nullptr) << "empty list";
  qv::gfx::Texture* shared = MakeTexture();
  // Three records may share one device texture; the key belongs to the record, not to the texture.
  // The keys are given out of order so that sorting is visible.
  for (uint32_t key : {5u, 1u, 3u}) ASSERT_NE(FxCreateTextureRef(renderer_, key, shared, &adapter_), nullptr);
  EXPECT_EQ(Keys(&renderer_->textures), (std::vector<uint32_t>{5, 1, 3}));
  // The search has a side effect: it reorders the list. Before it the keys stood as created, 5, 1,
  // 3, and afterwards they stand as 1, 3, 5.
  FxTextureRef* three = FxFindTexture(renderer_, 3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->header.key, 3u);
  EXPECT_EQ(three->header.extra, &adapter_) << "the host's handle";
  EXPECT_EQ(FxTextureRefDevice(three), shared);
  EXPECT_EQ(Keys(&renderer_->textures), (std::vector<uint32_t>{1, 3, 5}));
  // Keys below the smallest, in both gaps, just above the largest and at the top of the range, so
  // a search that returns the nearest record would be caught.
  for (uint32_t missing : {0u, 2u, 4u, 6u, 0xFFFFFFFFu})
    EXPECT_EQ(FxFindTexture(renderer_, missing), nullptr);

  // Unsigned order, on the program list too: a key with the top bit set
  // sorts last.
  FxProgram programs[4];
  // As signed numbers 0x80000000 would be negative and come first. Placing it directly after
  // 0x7FFFFFFF shows that the comparison is unsigned.
  const uint32_t keys[4] = {0x80000000u, 9, 2, 0x7FFFFFFFu};
  for (int i = 0; i < 4; ++i) {
    programs[i].header.key = keys[i];
    FxListAppend(&renderer_->programs, &programs[i].header.link);
  }
  EXPECT_EQ(FxFindProgram(renderer_, 0x80000000u), &programs[0]);
  EXPECT_EQ(FxFindProgram(renderer_, 9), &programs[1]);
  EXPECT_EQ(FxFindProgram(renderer_, 10), nullptr);
  EXPECT_EQ(Keys(&renderer_->programs), (std::vector<uint32_t>{2, 9, 0x7FFFFFFFu, 0x80000000u}));
  // These records live on the stack, so they must leave the list before the array goes out of
  // scope. Otherwise the renderer's end would walk into them and try to release them.
  for (FxProgram& p : programs) FxListUnlink(&p.header.link);
}

TEST_F(FxRendererResourcesTest, ReleaseAllDropsOneReferenceFromEveryRecord) {
  const uint16_t indices[3] = {0, 1, 2};
  FxTextureRef* kept = FxCreateTextureRef(renderer_, 1, MakeTexture(), nullptr);
  FxTextureRef* gone = FxCreateTextureRef(renderer_, 2, MakeTexture(), nullptr);
  FxVertexBuffer* vb = FxCreateDynamicVertexBuffer(renderer_, 0, 16);
  FxIndexBuffer* ib = FxCreateIndexBuffer(renderer_, 0, 3, 2, indices);
  ASSERT_TRUE(kept && gone && vb && ib);
  // Raising two of the four counts to 2 makes one call show both outcomes: kept and vb drop to 1
  // and stay, while gone and ib reach 0 and are destroyed.
  kept->header.count = 2;
  vb->header.count = 2;
  FxRendererReleaseAll(renderer_);
  EXPECT_EQ(Keys(&renderer_->textures), (std::vector<uint32_t>{1}));
  EXPECT_EQ(kept->header.count, 1);
  EXPECT_EQ(vb->header.count, 1);
  // Both halves of the surviving vertex buffer; a record that is still referenced keeps its device
  // objects.
  EXPECT_EQ(device_.LiveVertexBuffers(), 2);
  EXPECT_EQ(device_.LiveIndexBuffers(), 0);
  // The renderer's end drops the last references.
}

// Every way a creation can fail answers null and leaves no device object,
// record or list entry.
TEST_F(FxRendererResourcesTest, AFailedCreationLeavesNothingBehind) {
  const uint8_t data[32] = {};
  struct Case {
    const char* what;
    // Sets up the failure just before the creation. The loop undoes each kind of arrangement after
    // every case, so a case need not clean up.
    std::function<void(NullDevice*, CountingAllocator*, FxRenderer*)> arrange;
    std::function<const void*(FxRenderer*)> create;
    uint64_t device_calls;  // creation calls that reached the device
  };
  // The device numbers its calls from the start, so the wanted call is added to the count so far.
  // After 5 earlier calls, asking for call 2 gives 7: the sixth creation succeeds and the seventh
  // fails. The inner lambda copies op and call because it runs after this function has returned.
  auto fail_from = [](DeviceOp op, uint64_t call) {
    return [op, call](NullDevice* d, CountingAllocator*, FxRenderer*) {
      d->FailCreationsFrom(op, d->CallCount(op) + call);
    };
  };
  auto no_memory = [](NullDevice*, CountingAllocator* a, FxRenderer*) { a->Refuse(true); };
  auto no_device = [](NullDevice*, CountingAllocator*, FxRenderer* r) { r->device = nullptr; };
  auto nothing = [](NullDevice*, CountingAllocator*, FxRenderer*) {};
  auto dynamic = [](FxRenderer* r) -> const void* { return FxCreateDynamicVertexBuffer(r, 0, 32); };
  auto fixed = [&data](FxRenderer* r) -> const void* { return FxCreateStaticVertexBuffer(r, 0, data, 32); };
  // 8 indices of 4 bytes use exactly the 32 bytes of data.
  auto index = [&data](FxRenderer* r) -> const void* { return FxCreateIndexBuffer(r, 0, 8, 4, data); };
  qv::gfx::Texture* texture = MakeTexture();
  auto texture_ref = [texture](FxRenderer* r) -> const void* {
    return FxCreateTextureRef(r, 7, texture, nullptr);
  };
  // The call counts show how far each creation gets. Zero means it was turned down before the
  // device was asked, as with 0x80000000 indices of 4 bytes, whose size of 0x200000000 would wrap
  // to 0 in 32 bits. The first case is the one with something to undo on the device: its first
  // buffer exists when the second fails.
  const Case cases[] = {
      {"dynamic buffer: the second device buffer fails", fail_from(DeviceOp::kCreateVertexBuffer, 2), dynamic,
       2},
      {"dynamic buffer: the first fails", fail_from(DeviceOp::kCreateVertexBuffer, 1), dynamic, 1},
      {"dynamic buffer of no bytes", nothing,
       [](FxRenderer* r) -> const void* { return FxCreateDynamicVertexBuffer(r, 0, 0); }, 1},
      {"static buffer: the device fails", fail_from(DeviceOp::kCreateVertexBuffer, 1), fixed, 1},
      {"index buffer: the device fails", fail_from(DeviceOp::kCreateIndexBuffer, 1), index, 1},
      {"index buffer without data", nothing,
       [](FxRenderer* r) -> const void* { return FxCreateIndexBuffer(r, 0, 8, 2, nullptr); }, 0},
      {"index buffer past 4 GB", nothing,
       [&data](FxRenderer* r) -> const void* { return FxCreateIndexBuffer(r, 0, 0x80000000u, 4, data); }, 0},
      {"texture without a device texture", nothing,
       [](FxRenderer* r) -> const void* { return FxCreateTextureRef(r, 7, nullptr, nullptr); }, 0},
      {"no memory for the record", no_memory, dynamic, 0},
      {"no device: dynamic", no_device, dynamic, 0},
      {"no device: static", no_device, fixed, 0},
      {"no device: index", no_device, index, 0},
      {"no device: texture", no_device, texture_ref, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The device's counts add up over the whole test, so each case is measured as a difference
    // from here.
    const uint64_t calls =
        device_.CallCount(DeviceOp::kCreateVertexBuffer) + device_.CallCount(DeviceOp::kCreateIndexBuffer);
    c.arrange(&device_, &allocator_, renderer_);
    EXPECT_EQ(c.create(renderer_), nullptr);
    EXPECT_EQ(device_.CallCount(DeviceOp::kCreateVertexBuffer) +
                  device_.CallCount(DeviceOp::kCreateIndexBuffer) - calls,
              c.device_calls);
    EXPECT_EQ(device_.LiveVertexBuffers(), 0);
    EXPECT_EQ(device_.LiveIndexBuffers(), 0);
    EXPECT_EQ(allocator_.Live(), 1u) << "only the renderer's own block";
    EXPECT_TRUE(FxListEmpty(&renderer_->vertex_buffers));
    EXPECT_TRUE(FxListEmpty(&renderer_->index_buffers));
    EXPECT_TRUE(FxListEmpty(&renderer_->textures));
    // Passing 0 turns the forced failure off. All the arrangements are reset whichever one the
    // case used, since a leftover would make later cases fail for the wrong reason.
    device_.FailCreationsFrom(DeviceOp::kCreateVertexBuffer, 0);
    device_.FailCreationsFrom(DeviceOp::kCreateIndexBuffer, 0);
    allocator_.Refuse(false);
    // Needed before the next case, because the no-device arrangements cleared this pointer.
    renderer_->device = &device_;
  }
  // Nothing stuck: the same requests now succeed.
  using Create = std::function<const void*(FxRenderer*)>;
  // Each lambda has its own type, so wrapping them in Create gives the list one element type. The
  // records made here are left to TearDown, which destroys them with the renderer and checks the
  // counts.
  for (const Create& create : {Create(dynamic), Create(fixed), Create(index), Create(texture_ref)}) {
    EXPECT_NE(create(renderer_), nullptr);
  }
}

}  // namespace
