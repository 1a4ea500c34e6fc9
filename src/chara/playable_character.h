#pragma once
// CPlayableCharacter: the class of every character shown in the game (party
// members, enemies, story figures, the viewer's figure). It holds CCharacter
// as a virtual base, so the classes derived from it share one character
// part, and adds what a drawn, equipped character needs: the hair, head,
// body, accessory and weapon models of its package placed in a caller's
// work buffer within fixed per-part budgets, the costume break stages and
// their texture objects, the facial controller and the timed sounds.
//
// Own virtual operations carry their slot number (0..32); the overrides of
// CCharacter carry that class's slot. The break stages and the damage
// phase are in playable_character_break.cpp, the status and the other
// gameplay rules in playable_character_rules.cpp, the drawing in
// playable_character_draw.cpp and the physics binding in
// playable_character_physics.cpp.
//
// Ownership: the character owns its three break texture objects (they only
// share the body textures of the package); it refers to, and never frees,
// its facial controller, linked form, context and package.
//
// Threads: the stage's update thread only, like CCharacter.
#include <cstdint>

#include "chara/character.h"
#include "chara/effect_services.h"
#include "graphics/texture.h"

struct CharacterBuild;
struct WeaponRow;

// The work area a creator hands to LoadResources: `data` (null: every model
// instance allocates its own memory) of `size` bytes; `used` grows by what
// each placed instance took. `partBytes` says what each model entry took
// and `error` why a load failed (null when it did not).
struct CharacterWorkBuffer {
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t used = 0;
  int32_t partBytes[CCharacter::kPartSlots] = {};
  const char* error = nullptr;
};

// The "BREAK" table: a 16-byte head, then 16-byte stage entries.
inline constexpr int kBreakTableBytes = 64;
inline constexpr int kBreakStages = 3;
inline constexpr int kBreakStageEntryBytes = 16;
inline constexpr int kBreakHeadBytes = 16;
inline constexpr int kBreakListMax = 7;
inline constexpr int kBreakMeshLimit = 32;

// Why a "BREAK" entry is refused (the character then has no break stages),
// or null when it is usable. `body_meshes` is the mesh count of the body
// model and `body_textures` the texture count of its texture object.
const char* BreakTableError(const uint8_t* entry, int32_t size, int body_meshes, int body_textures);

// Reserved work size of model entry 0..11; null outside.
const int32_t* GetCharacterPartBudget(int entry);
// The sum of the twelve budgets, computed on the first call.
int32_t GetPlayableCharacterMemorySize();
int32_t GetPlayableCharacterMemory();
int32_t GetEnemyCharacterMemorySize();
int32_t GetEnemyCharacterMemory();

// fHp / fMaxHp of a character; 0 for null or a maximum of 0.
float GetHpRatio(const CCharacter* character);

// Where the blob shadow texture comes from (the act package's "SHADOW"
// texture object); the package's owner registers it at start-up. Until
// then, and after SetShadowTextureSource(nullptr), there is none and no
// character draws a ground shadow. A character takes it when it loads.
void SetShadowTextureSource(CTexture* (*source)());
CTexture* GetCharaShadowTexture();

class CPlayableCharacter : public virtual CCharacter {
 public:
  static constexpr float kRadius = 70.0f;
  static constexpr int kOwnTimedSounds = 16;
  // Request flags 2 and 3 ask for the break action of stages 1 and 2.
  static constexpr int kBreakRequestFirst = 2;
  // The bytes construction, destruction and Reset clear: the members from
  // iCostumeId up to the break texture objects.
  static constexpr int kOwnMemberBytes = 576;

  struct TimedSound {
    int32_t iCue;    // -1 free
    int32_t iOwner;  // 1: the character keeps it playing when forgotten
    float fStart;    // -1.0 free
  };

  CPlayableCharacter();
  ~CPlayableCharacter() override;  // 0

  // ------------------------------------------------ own slots 0..32
  virtual void EnterIdle();          // 0
  virtual void EnterIdleAlt();       // 1
  virtual void OnSetup() {}          // 2
  virtual void ReservedHook(int) {}  // 3
  virtual void ApplyPhysicsPose();   // 4
  virtual void BeginDraw();          // 5
  virtual void EndDraw();            // 6
  virtual bool DrawPart(int entry, const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                        uint8_t flag, bool cull, bool outline);  // 7
  virtual void DrawCostume(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                           uint8_t flag, bool cull, bool outline);  // 8
  virtual void DrawHeadAndHair(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                               uint8_t flag, bool cull, bool outline);  // 9
  virtual void DrawParts(const Matrix44& view, const Matrix44& projection, uint8_t flag, bool cull,
                         bool outline);  // 10
  virtual void DrawExtraParts(const Matrix44& view, const Matrix44& projection, uint8_t flag, bool cull,
                              bool outline);                                    // 11
  virtual void SetContext(void* context) { pContext = context; }                // 12
  virtual void UpdateGaugeBar();                                                // 13
  virtual CPlayableCharacter* GetLinkedForm() { return pLinkedForm; }           // 14
  virtual void SetLinkedForm(CPlayableCharacter* form) { pLinkedForm = form; }  // 15
  virtual void PrepareForScene();                                               // 16
  virtual int ComputeBreakStage();                                              // 17
  virtual void UpdateBreakStage();                                              // 18
  virtual float GetBreakStep();                                                 // 19
  virtual void Restart(int break_index, int unused_a, int unused_b, bool stop_sounds,
                       bool full);                                     // 20
  virtual float GetDrawLift() { return 0.0f; }                         // 21
  virtual Matrix44* GetPartSlots() { return mPartMatrixA; }            // 22
  virtual Matrix44* GetBoneMatrixByName(int entry, const char* name);  // 23
  virtual void OnLoaded() {}                                           // 24
  virtual bool StartSwitchAction(CameraManager* camera, const Float4* point_a,
                                 const Float4* point_b);  // 25
  virtual void ComputePartMatrix(const PartRecord* record, Matrix44* out, const Matrix44& world,
                                 const Matrix44* bone_matrix);   // 26
  virtual void UpdateRimDirection();                             // 27
  virtual void StopSoundsInWindow(float from, float to);         // 28
  virtual int ProbeGround();                                     // 29
  virtual void OnLateUpdate() {}                                 // 30
  virtual void SetSceneMatrix(const Matrix44& m) { mHead = m; }  // 31
  virtual void SelectBreakStage(int stage);                      // 32

  // ------------------------------------------- CCharacter overrides
  void Reset() override;                                                           // 1
  void Release() override;                                                         // 2
  void Update(float dt) override;                                                  // 3 Step
  void OnSkeletonUpdated() override {}                                             // 7
  void PostUpdate() override;                                                      // 8
  void LateUpdateEnd() override;                                                   // 11 UpdatePartMatrices
  void Draw(const Matrix44& view, const Matrix44& projection) override;            // 12
  void DrawPassA(const Matrix44& view, const Matrix44& projection) override;       // 13 DrawGroundShadow
  void DrawPassB(const Matrix44& view, const Matrix44& projection) override;       // 14
  void DrawPassC(const Matrix44& view, const Matrix44& projection) override;       // 15
  void DrawSecondPass(const Matrix44& view, const Matrix44& projection) override;  // 16
  void UpdateWorldMatrix() override;                                               // 22
  void OnModelAnimated(int entry, float dt) override;                              // 23
  void GetBoneWorldMatrix(Matrix44* out, int entry, int bone) override;            // 40
  void DrawModels(const Matrix44& view, const Matrix44& projection) override;      // 46
  void DrawHpBar(const Matrix44& view, const Matrix44& projection) override;       // 47
  void Appear() override;                                                          // 48
  void SetupState() override;                                                      // 51
  void ResetGauges() override;                                                     // 52
  void BeginScriptedMove() override;                                               // 55
  void EndScriptedMove() override;                                                 // 56
  void PlayTimedEffect(int, int, int, int, int, int) override {}                   // 57
  bool OnAttackLanded(CCast* hit, CAtkObj* attack) override;                       // 62
  int GetPartModelIndex(int record) override;                                      // 70
  int ReservedA() override;                                                        // 71
  void Disappear(bool unused) override;                                            // 73
  bool IsDefeated() override { return bDefeatedMark != 0; }                        // 76
  float GetSkillValue(int skill) override;                                         // 77
  float GetSkillValueRaw(int skill) override;                                      // 78
  void AddHp(float amount) override;                                               // 79
  bool IsSecondForm() override { return cFormByte[0] != 0; }                       // 85
  bool GetFormByteB() override { return cFormByte[1] != 0; }                       // 86
  bool GetFormByteC() override { return cFormByte[2] != 0; }                       // 87
  void UpdateBrain() override;                                                     // 101
  void InitStatus(int special) override;                                           // 103
  void ShowSwitchedBones() override;                                               // 104
  CCharacter* GetOtherForm() override;                                             // 105
  bool CanSwitchOut() override;                                                    // 132
  bool IsFreeToSwitch() override;                                                  // 133
  void OnActionStep(int action, int step) override;                                // 137
  void ApplyDamage() override;                                                     // 149
  void StepTimelines() override;                                                   // 161
  void UpdateLateEffects() override;                                               // 162
  bool IsImmuneTo(int attack_kind) override;                                       // 167
  float GetAttackPower(int kind) override;                                         // 170
  float GetDefence() override;                                                     // 171
  FacialController* GetFacialController() override { return pFacial; }             // 206
  bool HasFacialPatterns() override;                                               // 207
  float GetCritRate() override;                                                    // 211
  void CommitBreakStage() override;                                                // 212
  void SetBreakStage(int stage) override;                                          // 213
  void RepairBreakStage() override;                                                // 214

  // ------------------------------------------------ plain operations
  void Step(float dt) { Update(dt); }
  // The character's names of the replaced cast slots 11 and 13.
  void UpdatePartMatrices() { LateUpdateEnd(); }
  void DrawGroundShadow(const Matrix44& view, const Matrix44& projection) { DrawPassA(view, projection); }
  // FacialController::SelectByIndex(n, blink) when a controller is set.
  void SelectFacial(int n);
  // The owner's controller; called before loading.
  void SetFacialController(FacialController* controller) { pFacial = controller; }
  // 0 or 1: the first of request flags 0 and 1 set; -1 when neither.
  int GetSwitchRequest() const;
  void ClearSwitchRequests();
  // 0 or 1: the first of request flags 2 and 3 set; -1 when neither.
  int GetPendingBreakAction() const;
  // The other's world matrix, head matrix and four part matrices.
  void CopyPoseFrom(CPlayableCharacter& other);
  // The body and hair models take their pose from source's body and hair
  // models; null: they pose themselves again.
  void PoseModelsFrom(CPlayableCharacter* source);

  // ------------------------------------------------- break effects
  // The first of effect data 65..68 not running shows pEffectTexture under
  // "emd_tex_temp00".."emd_tex_temp03" at the lower back; nothing without
  // the texture or when all four run.
  void PlayBreakEffect();
  // "emd_tex_temp04" shows pEffectTexture (a stage event's effect).
  void BindEffectTextureSlot4();

  // -------------------------------------------- rules and effects
  // On the ground, the brain not paused, and not in the attack steps 4
  // and 5, the link special or a jump.
  bool IsFreeToSwitchCore();
  // A second form whose form gauge ran out and that is free to switch;
  // never with ability 0.
  bool ShouldRevertForm();
  // An effect of this character turned like it: at its position (bone
  // below 0), following that bone of iBoneSwitchModel (attach 1), or at
  // the bone's place now. Effects 34, 35 and 59 stop their running
  // instances first. The handle, -1 when refused.
  int PlayEffect(int effect_id, int bone, uint8_t flag, uint8_t attach);
  int PlayEffectAtBone(int effect_id, uint32_t bone_hash, uint8_t flag, uint8_t attach);
  // Hit points and skill gauge filled with a voice and two effects;
  // nothing for a defeated or dead character.
  void FullRecover();
  // Hit points to the maximum; no longer marked defeated.
  void RestoreFullHp();

  // ------------------------------------------------------- physics
  // Spawn set-up of the physics object: owner, costume parameters, joint
  // rests. The spawner then calls ResetPhysicsPose(0).
  void SetupPhysics();
  // The skeleton rebuilt first, so the chains start from the current pose.
  void ResetPhysicsPose(int keep_bust_rest);
  // Rereads the "MODEL" parameter records (at a restart).
  void LoadPhysicsParams();
  // Update thread, after the character's own step; dt is not used.
  void StepPhysics(float dt);

  // ------------------------------------------------------- loading
  // Turns the bound package (pCatAsset) into a ready character; the
  // motions and records come from motion_package's "MOTION_0" (null: the
  // own package). work may be null: the instances then allocate their own
  // memory. Every part is placed only when its budget fits what is left
  // of the buffer and its model fits its budget; false (with work->error,
  // which names the part) when one does not, and false when a record or
  // the "FACIAL" entry does not read, every part placed before staying
  // valid. Without a package nothing happens and the answer is true.
  bool LoadResources(uint32_t id, int32_t level, const CharacterLoadOptions* options,
                     CharacterWorkBuffer* work, CCatAsset* motion_package);
  // "ANIME" to the character record, "ATTACK" to the attack blocks; false
  // when an entry present does not read (the blocks are then cleared).
  bool LoadAnimeTables(CCatAsset* motion_package, const char* motion_label);
  // "AI" to the AI record; whether the entry exists.
  bool LoadAiTable(CCatAsset* motion_package, const char* motion_label, bool* read_ok = nullptr);
  // Binds the motion-name list of one kind (7: the camera motions); with
  // max_joints, keeps the largest joint count of the motions bound.
  void BindMotions(int kind, int32_t* max_joints, CCatAsset* motion_package, const char* motion_label);
  int32_t GetPartJointCount(uint32_t part_name);
  void SetPartModelEntry(uint32_t part_name, int32_t entry);
  // The build's costume key becomes iCostumeId, its weapon key the part
  // table's weapon key; the weapon row of that key.
  const WeaponRow& SetEquipment(const CharacterBuild& build);

  // ------------------------------------------------------- members
  int32_t iCostumeId;
  void* pContext;
  int32_t iGroundKind;
  TimedSound timedSounds[kOwnTimedSounds];
  Matrix44 mHead;
  Float4 vScriptedMoveDir;
  Float4 vRimDirection;
  uint8_t cFormByte[3];
  uint32_t uFlags;  // bit 2 scripted move, bit 3 special, bit 4 timed sounds kept
  FacialController* pFacial;
  CPlayableCharacter* pLinkedForm;
  uint8_t savedRimBlock[48];
  uint8_t bDrawParts;
  EffectPlayRequest effectRequest;
  int32_t iBreakStage;
  int32_t iShownStage;
  uint8_t bDefeatedMark;
  const uint8_t* pBreakTable;
  uint8_t breakTableCopy[kBreakTableBytes];
  CTexture breakTextures[kBreakStages];
  TextureRecord* pEffectTexture;

  // The stage count of the table in use, 0 without one.
  int BreakStageCount() const;

 private:
  // The own members (iCostumeId through breakTableCopy and pEffectTexture)
  // to zero; the texture objects are left alone.
  void ClearOwnMembers();
  void ReleaseBreakTextures();
  // Steps 12 and 13: the "BREAK" entry checked and copied, the stage
  // texture objects built on the body textures.
  void LoadBreakTable(CCatAsset& cat, const char* body_label, CTexture* body_textures);
};
