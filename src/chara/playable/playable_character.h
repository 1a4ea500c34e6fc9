#pragma once
// CPlayableCharacter: the class of every character shown in the game (party
// members, enemies, story figures, the viewer's figure). It holds CCharacter
// as a virtual base, so the classes derived from it share one character
// part, and adds what a drawn, equipped character needs: the hair, head,
// body, accessory and weapon models of its package placed in a caller's
// work buffer within fixed per-part budgets, the costume break stages and
// their texture objects, the facial controller and the timed sounds.
//
// Its own virtual operations follow CCharacter's and keep their order.
// The break stages and the damage phase are in
// playable_character_break.cpp, the status and the other gameplay rules in
// playable_character_rules.cpp, the drawing in playable_character_draw.cpp
// and the physics binding in playable_character_physics.cpp.
//
// Ownership: the character owns its three break texture objects (they only
// share the body textures of the package); it refers to, and never frees,
// its facial controller, linked form, context and package.
//
// Threads: the stage's update thread only, like CCharacter.
#include <cstdint>

#include "chara/character/character.h"
#include "chara/effect_services.h"
#include "graphics/texture/texture.h"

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
  // Frees the break texture objects.
  ~CPlayableCharacter() override;

  // ------------------------------------------------------ own operations
  // Starts the idle action at step 0; the Alt form does the same.
  virtual void EnterIdle();
  virtual void EnterIdleAlt();
  // Told at Appear and at SetupState; nothing here.
  virtual void OnSetup() {}
  // Does nothing.
  virtual void ReservedHook(int) {}
  // Writes the secondary-motion pose into the models before they draw.
  virtual void ApplyPhysicsPose();
  // Around the head's draw: the rim light turned to vRimDirection and the
  // face applied to the head model; then the saved light back.
  virtual void BeginDraw();
  virtual void EndDraw();
  // The model draws. flag and cull go to the instances' draws; outline
  // draws their outline pass instead. DrawPart: one model entry at the
  // matrix, false without its model. DrawCostume: the body models with the
  // meshes and textures of the break stage (their own groups without a
  // usable stage entry). DrawHeadAndHair: the head under the character's
  // light and face, then the hair. DrawParts and DrawExtraParts: the shown
  // weapon and accessory parts at their matrices.
  virtual bool DrawPart(int entry, const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                        uint8_t flag, bool cull, bool outline);
  virtual void DrawCostume(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                           uint8_t flag, bool cull, bool outline);
  virtual void DrawHeadAndHair(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                               uint8_t flag, bool cull, bool outline);
  virtual void DrawParts(const Matrix44& view, const Matrix44& projection, uint8_t flag, bool cull,
                         bool outline);
  virtual void DrawExtraParts(const Matrix44& view, const Matrix44& projection, uint8_t flag, bool cull,
                              bool outline);
  // The owner's context; kept, not read by the character.
  virtual void SetContext(void* context) { pContext = context; }
  // Scales the hit-point bar model's "j_bar" bone to the share of hit
  // points left.
  virtual void UpdateGaugeBar();
  // The linked other form (GetOtherForm answers it).
  virtual CPlayableCharacter* GetLinkedForm() { return pLinkedForm; }
  virtual void SetLinkedForm(CPlayableCharacter* form) { pLinkedForm = form; }
  // Readies the character for a stage event: effects and sounds stopped,
  // set up, ignoring slow motion, back at idle.
  virtual void PrepareForScene();
  // The furthest break stage the durability lost reaches from the current
  // one; 0 with fewer than two stages or without durability.
  virtual int ComputeBreakStage();
  // Moves on to the stage reached: the last stage waits for its break
  // action (a request flag) when it has that motion and no own move wore
  // the costume down; otherwise the stage applies at once with the break
  // effect. Counts the break in story play.
  virtual void UpdateBreakStage();
  // The share of the durability each stage takes: 1 / (stages - 1), 1 with
  // fewer than two stages.
  virtual float GetBreakStep();
  // Back to the start after a stage event: the break action's request
  // cleared; then, with a body model, the hair, head and body motions
  // rewound, no longer ignoring slow motion, the sounds and effects
  // resumed, the camera manager back to its own mode, the physics
  // parameters reread and its pose reset. With stop_sounds the timed
  // sounds stop (the kept ones only when full) and are forgotten; full
  // also stops the voice.
  virtual void Restart(int break_index, int unused_a, int unused_b, bool stop_sounds, bool full);
  // How far the world matrix is raised; 0 here.
  virtual float GetDrawLift() { return 0.0f; }
  // The four weapon part matrices.
  virtual Matrix44* GetPartSlots() { return mPartMatrixA; }
  // The model-space matrix of the entry's named bone; null without the
  // model, the name or the bone.
  virtual Matrix44* GetBoneMatrixByName(int entry, const char* name);
  // Told at the end of LoadResources, once the status is set; nothing here.
  virtual void OnLoaded() {}
  // Starts the waiting break action with the camera, viewed from the
  // points given (a missing one is zero) or else from the character's own
  // pose; false when none waits or it may not start now.
  virtual bool StartSwitchAction(CameraManager* camera, const Float4* point_a, const Float4* point_b);
  // The part's matrix: the record's rotation, scale and offset on the
  // bone's matrix in world (world alone without a bone); nothing for a null
  // record or out.
  virtual void ComputePartMatrix(const PartRecord* record, Matrix44* out, const Matrix44& world,
                                 const Matrix44* bone_matrix);
  // The rim light's direction: behind the head bone, turned 30 degrees
  // about the vertical; kept without a body model.
  virtual void UpdateRimDirection();
  // Stops the timed sounds whose start lies from `from` up to `to` and
  // forgets those that ended; nothing while the timed sounds are kept.
  virtual void StopSoundsInWindow(float from, float to);
  // The ground kind under the stored view point, probed 50 units up and
  // down; the last kind found without a field.
  virtual int ProbeGround();
  // Told after the late effects of each step; nothing here.
  virtual void OnLateUpdate() {}
  // The head matrix the head and hair are drawn at.
  virtual void SetSceneMatrix(const Matrix44& m) { mHead = m; }
  // The stage, kept within the table's stages, with no stage waiting to
  // show; nothing without stages.
  virtual void SelectBreakStage(int stage);

  // ------------------------------------------- CCharacter overrides
  // Also radius 70, parts drawn, timed sounds free, the rim light ahead and
  // the physics anew; inactive until it loads, no stage waiting to show.
  void Reset() override;
  // Also frees the physics and the break texture objects.
  void Release() override;
  // The character's step (Step), then the physics' step.
  void Update(float dt) override;
  // Does nothing.
  void OnSkeletonUpdated() override {}
  // Poses a newly switched body model and the hit-point bar first; swaps
  // the physics buffers after.
  void PostUpdate() override;
  // The head, accessory and weapon matrices from the body's bones
  // (UpdatePartMatrices), then the rim direction; without a body model the
  // head matrix is the world matrix and the parts keep theirs.
  void LateUpdateEnd() override;
  // Unless drawn in the second pass: the physics pose, the models and, for
  // an appeared, undefeated character, the hit-point bar.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // The blob shadow on the ground under the character, or under its hips
  // with ability 12 (DrawGroundShadow); only for a shown character with a
  // field and a shadow texture, and not with ability 13, cast flag 8 or
  // its shadow switched off.
  void DrawPassA(const Matrix44& view, const Matrix44& projection) override;
  // The models of a character drawn in the second pass, with the physics
  // pose.
  void DrawPassB(const Matrix44& view, const Matrix44& projection) override;
  // The character's, for a shown character with a camera manager.
  void DrawPassC(const Matrix44& view, const Matrix44& projection) override;
  // The outline pass of every model.
  void DrawSecondPass(const Matrix44& view, const Matrix44& projection) override;
  // From the stored view points while ignoring slow motion; raised by the
  // draw lift above 1 outside game mode 3.
  void UpdateWorldMatrix() override;
  // The model's material animation follows the body motion's frame, up to
  // its own end.
  void OnModelAnimated(int entry, float dt) override;
  // Hair and head bones ride the body's head bone, the body entries (2..4)
  // name body bones, the parts ride the first weapon matrix; a negative
  // bone gives the world matrix. Untouched without the body or entry model.
  void GetBoneWorldMatrix(Matrix44* out, int entry, int bone) override;
  // Head and hair, the weapons (when drawn), accessories and costume, then
  // the outline pass when the second-pass flag is set.
  void DrawModels(const Matrix44& view, const Matrix44& projection) override;
  // The hit-point bar model above the head, facing the camera, sized by
  // its distance from the eye.
  void DrawHpBar(const Matrix44& view, const Matrix44& projection) override;
  // Also OnSetup and an identity world matrix.
  void Appear() override;
  // Also ends a stage event (Restart with the waiting break action),
  // marks the character appeared and not switched out with its timers
  // cleared, starts the idle and calls OnSetup.
  void SetupState() override;
  // Also the break stage (the last for a costume without durability, else
  // none), no longer marked defeated and, with ability 4, a full form
  // gauge.
  void ResetGauges() override;
  // A stage event walks the character along vScriptedMoveDir in place of
  // the brain, and gives it back at idle.
  void BeginScriptedMove() override;
  void EndScriptedMove() override;
  // Does nothing.
  void PlayTimedEffect(int, int, int, int, int, int) override {}
  // As the character's.
  bool OnAttackLanded(CCast* hit, CAtkObj* attack) override;
  // Records 0..4 of the part table are model entries 5..9; -1 outside.
  int GetPartModelIndex(int record) override;
  // As the character's.
  int ReservedA() override;
  // Also marks the character defeated.
  void Disappear(bool unused) override;
  // Marked defeated (by Disappear), whatever the hit points.
  bool IsDefeated() override { return bDefeatedMark != 0; }
  // From the skill table by name; 0 with ability 5, and GetSkillValue
  // halved by equipment effect 3.
  float GetSkillValue(int skill) override;
  float GetSkillValueRaw(int skill) override;
  // As the character's.
  void AddHp(float amount) override;
  // The three form bytes.
  bool IsSecondForm() override { return cFormByte[0] != 0; }
  bool GetFormByteB() override { return cFormByte[1] != 0; }
  bool GetFormByteC() override { return cFormByte[2] != 0; }
  // A scripted move walks toward its direction in place of the brain.
  void UpdateBrain() override;
  // The status from the level entry and the costume's durability; a
  // special character takes its camera distances and height from the
  // entry too.
  void InitStatus(int special) override;
  // As the character's.
  void ShowSwitchedBones() override;
  // The linked form.
  CCharacter* GetOtherForm() override;
  // With the switch ability, free to switch, and in the second form or with
  // half the form gauge.
  bool CanSwitchOut() override;
  // IsFreeToSwitchCore.
  bool IsFreeToSwitch() override;
  // The quick jump plays the jump effect at the lower back.
  void OnActionStep(int action, int step) override;
  // Also wears the costume's durability by half the damage and moves the
  // break stage; announces low health when the hit points fall below 40%.
  void ApplyDamage() override;
  // As the character's.
  void StepTimelines() override;
  // Then OnLateUpdate.
  void UpdateLateEffects() override;
  // Also immune while dead: on the ground in the defeat's step 2, or dead
  // for over 3 seconds.
  bool IsImmuneTo(int attack_kind) override;
  // Doubled by the power status, by equipment for kind 5 and for the second
  // form; then the modifiers.
  float GetAttackPower(int kind) override;
  // After the modifiers; 70% of it at the last break stage.
  float GetDefence() override;
  // The controller SetFacialController set; whether it holds loaded
  // patterns.
  FacialController* GetFacialController() override { return pFacial; }
  bool HasFacialPatterns() override;
  // 0.3 higher at the last break stage.
  float GetCritRate() override;
  // The break stages: Commit applies the stage a break action was showing,
  // Set sets one (kept within the stages; the last adds 50 to the form
  // gauge), Repair goes one stage back with its share of durability.
  // Nothing without durability or stages.
  void CommitBreakStage() override;
  void SetBreakStage(int stage) override;
  void RepairBreakStage() override;

  // ------------------------------------------------ plain operations
  void Step(float dt) { Update(dt); }
  // The character's names of the replaced cast operations.
  void UpdatePartMatrices() { LateUpdateEnd(); }
  void DrawGroundShadow(const Matrix44& view, const Matrix44& projection) { DrawPassA(view, projection); }
  // Switches the outline pass that follows the models (cast flag 5; a
  // reset cast has it on). Stage-event scenes turn it off for their pose.
  void SetSecondDraw(bool on) {
    if (on) {
      SetFlag(kCastSecondPass);
    } else {
      ClearFlag(kCastSecondPass);
    }
  }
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
