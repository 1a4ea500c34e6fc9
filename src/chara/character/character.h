#pragma once
// The chara library holds the characters. CCharacter is here; its
// operations are spread over the character_*.cpp files by concern (life,
// gauges, step phases, actions and their rules, attacks, damage, movement
// against the field, timed events, voices, parts). On it build the
// playable character (playable_character.h: models, costume break stages,
// rules, drawing), the story party member (story_playable.h) and the
// set-up menu's character view (viewer_playable.h, viewer_stage.h), with
// the secondary-motion physics (play_physics.h) and the facial controller.
// The readers of a character's data entries and the records they fill are
// in chara_data.h and chara_records.h, the equipment, level and common
// attack tables installed at boot in chara_tables.h, the store of the
// party's files in chara_resources.h. What a character asks of the stage,
// the effects and the cameras above it goes through stage_services.h,
// effect_services.h and camera_services.h.
//
// CCharacter: the cast of every figure that acts on a stage (party members,
// enemies, story figures, the set-up viewer's figure). The cast controllers
// hold, update and draw it like any cast; it adds the action state, clocks,
// gauges and statuses, the attack and effect handle tables, the embedded
// attack pool, damage controller and physics object, and the character's
// data blocks, all inside the object: neither loading nor the step
// allocates.
//
// The virtual operations extend the cast's and keep their order: the
// cast's first, kept, replaced or emptied, then the character's own. Where
// the character replaces a cast operation under its own name (Step,
// MoveAgainstField, OnAttackHit) the override keeps the cast's name and the
// character's name is a plain alias. Operations whose behaviour is not
// built yet answer neutrally (empty, false, 0, -1 or null).
//
// Ownership: the character owns its embedded objects, blocks and handles;
// it refers to, and never frees, its brain, camera manager, field
// controller, pad brain, package, carrier, target, last attacker,
// deflecting character and voice player.
//
// Threads: everything but the draws runs on the stage's update thread; the
// draws only read. Nothing locks.
#include <cstdint>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/damage_ctrl.h"
#include "cast/cast.h"
#include "cast/character_hooks.h"
#include "cast/sweep_query.h"
#include "chara/data/chara_records.h"
#include "chara/physics/play_physics.h"
#include "game/character_tables.h"
#include "sound/voice/chara_act_voice.h"

struct ActionMotionRow;
class CAtkObj;
class CBrainPad;
class CCamera;
class CCatAsset;
class CCharaActVoice;
class CFieldCtrl;
class CRcm;
class CRmo;
class CTexture;
class CameraManager;
class CharaBrain;
class FacialController;
// What a voice player reads of the speaker.
using VoicePlacement = VoiceSource;

// Character cast kinds: 0, 1, 6, 7, 8 and 9.
bool IsCharacterCastKind(int kind);

// What a creator hands to the package loader; may be omitted (null).
// One entry of a character's drop table: the chance in percent that a
// defeat leaves a recovery item, for one drop key.
struct CharaDropEntry {
  int16_t chance;
  int16_t spare;
  uint32_t key;
};

struct CharacterLoadOptions {
  int32_t iFirstWord;  // not read by the character
  CameraManager* pCameraManager;
  int32_t iThirdWord;  // not read by the character
  uint8_t bSpecial;
};

class CCharacter : public CCast {
 public:
  static constexpr int kAttackObjectSlots = 64;
  static constexpr int kAttachedEffects = 96;
  static constexpr int kPlacedEffects = 96;
  static constexpr int kTimedSounds = 16;
  static constexpr int kStatusEffects = 8;
  static constexpr int kBuildUps = 5;
  static constexpr int kExtraMotionSets = 5;
  static constexpr int kMotionGroups = 7;
  static constexpr int kMotionsPerGroup = 32;
  static constexpr int kAttackPoolCapacity = 20;
  static constexpr int kDamageCtrlCapacity = 64;
  static constexpr int kPartSlots = 12;
  static constexpr float kComboWindow = 90.0f;
  // The effect data id of the hips effect.
  static constexpr int32_t kHipsEffectData = 32;

  // Every member 0, then the constructor values: step and frame time 1.0,
  // the three special attacks -1, no voice set, no current motion.
  CCharacter();
  CCharacter(const CCharacter&) = delete;
  CCharacter& operator=(const CCharacter&) = delete;

  // ------------------------------------------------------ cast operations
  ~CCharacter() override;
  // Clears the state back to a constructed character's and makes the attack
  // pool anew; stops the hips effect.
  void Reset() override;
  // Leaves the stage and frees the models, the attack pool and the damage
  // records.
  void Release() override;
  // The frame's step (Step): every phase in order once appeared; a
  // character that ignores slow motion steps only its timelines, one not
  // yet appeared only the cast.
  void Update(float dt) override;
  // Plays the models' motions at the character's own time: frozen, slowed,
  // hit-stopped or stopped at a held charge's frame.
  void UpdateMotion(float dt) override;
  // Also takes the body's position and heading from the body model.
  void UpdateSkeleton() override;
  // The late pass around the pose refresh, the facial pose, the attack and
  // damage records, the colour fade, the vanish and the wobble.
  void PostUpdate() override;
  // Hides the character while the camera is too near or its timeline's hide
  // windows say so, and fades it near the camera.
  void LateUpdateBegin() override;
  // The late pass with a pose refresh that swaps the model buffers.
  void LateUpdate() override;
  // The models (unless drawn in the second pass), then the hit-point bar.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // The models of a character drawn in the second pass.
  void DrawPassB(const Matrix44& view, const Matrix44& projection) override;
  // Draws nothing.
  void DrawPassC(const Matrix44& view, const Matrix44& projection) override;
  // Moves toward p against the field's walls and floor (MoveAgainstField);
  // without a field, inside the arena's bounds.
  void MoveTo(Float4& p) override;
  // Does nothing.
  void MoveToAlt(Float4& p) override;
  // Takes the attack's hit (OnAttackHit): deflects it, or records its
  // damage and reaction for ApplyDamage; false when refused.
  bool ReceiveAttack(CAtkObj* attack) override;
  // Changes to the ground state the last move found.
  void OnPositionRestored() override;
  // near: outside the camera's cone or nearer to the eye than
  // near_distance; behind: outside a wider cone; distance: from the eye to
  // the body's centre.
  void TestCameraDistance(CCamera* camera, float near_distance, bool* near, bool* behind,
                          float* distance) override;
  // Not while a hide time runs.
  bool IsShown() override;
  // Itself, on a character cast kind.
  CCharacter* AsCharacter() override;
  // Its own switch, on a character cast kind.
  bool IgnoresSlowMotion() const override;

  // The character's names of the replaced cast operations.
  void Step(float dt) { Update(dt); }
  void MoveAgainstField(Float4& p) { MoveTo(p); }
  bool OnAttackHit(CAtkObj* attack) { return ReceiveAttack(attack); }

  // ------------------------------------------------- character operations
  // Sets the current motion again at its frame, so that changed models show
  // the pose.
  virtual void RefreshPose();
  // The cast's draw under the fade's shader values.
  virtual void DrawModels(const Matrix44& view, const Matrix44& projection);
  // The hit-point bar above the head, facing the camera.
  virtual void DrawHpBar(const Matrix44& view, const Matrix44& projection);
  // Enters the stage: full gauges, statuses cleared, the first action or
  // the one already set.
  virtual void Appear();
  virtual void SetupAndResetGauges();
  // SetupState.
  virtual void Setup();
  // Clears the action, movement, target and request state for a new
  // appearance.
  virtual void SetupState();
  // Full hit points, skill gauge and durability; the form gauge and the
  // build-ups empty.
  virtual void ResetGauges();
  // Stops the held and knock effects and undoes the field's dimming and
  // focus blur.
  virtual void StopEffectsAndSounds(bool now);
  // Ends the action and plays the motion of the given action and step with
  // the action at idle.
  virtual void ResetAction(int motion_action, int motion_step);
  // A stage event takes over the moves, and gives them back (the playable
  // characters; empty here).
  virtual void BeginScriptedMove();
  virtual void EndScriptedMove();
  // Does nothing.
  virtual void PlayTimedEffect(int a, int b, int c, int d, int e, int f);
  // Takes the voice player of the character's name and the head bone it
  // speaks from.
  virtual void SetupVoice();
  // A cue of the voice set by index, at the voice position; false when none
  // plays.
  virtual bool PlayVoiceVariant(int voice_id, int priority);
  // The voice set's row of an action.
  virtual bool PlayVoice(int voice_row, int priority);
  // The row the voice set gives for a kind of voice.
  virtual bool PlayVoiceOfKind(int voice_kind, int priority);
  // Records a hit of the character's attack in the landed-hit record; true
  // when it defeated the struck character.
  virtual bool OnAttackLanded(CCast* hit, CAtkObj* attack);
  // The body entry; -1 without one.
  virtual int GetBodyModelIndex();
  // Entry 0 when it has variants, else the head's.
  virtual int GetHairModelIndex();
  // Entry 1 when it has variants, else the body's.
  virtual int GetHeadModelIndex();
  // Always -1.
  virtual int FindPartSlot(int ignored);
  // The model entry whose bones are hidden, all but the "ido" bone, while
  // the character is hidden.
  virtual void SetBoneSwitchModel(int entry);
  virtual int GetBoneSwitchModel();
  // The same entry.
  virtual int GetBoneSwitchModelB();
  // The model entry of a record of the part table; -1 outside it.
  virtual int GetPartModelIndex(int record);
  // 0.
  virtual int ReservedA();
  // Does nothing.
  virtual void ReservedB(int a, int b, int c);
  // Leaves the stage and stops the held and knock effects.
  virtual void Disappear(bool unused);
  // Also hides the switch model's bones and the status effects, or shows
  // them again.
  virtual void SetVisible(bool visible);
  // Does nothing.
  virtual void ReservedC();
  // No hit points left.
  virtual bool IsDefeated();
  // A skill's value from the playable characters' skill table (0 here); Raw
  // without the equipment's halving.
  virtual float GetSkillValue(int skill);
  virtual float GetSkillValueRaw(int skill);
  // Kept within 0 and the maximum; an immortal character keeps 1.
  virtual void AddHp(float amount);
  // Kept within 0 and the maximum; abilities and equipment double or refuse
  // gains.
  virtual void AddSkillGauge(float amount);
  // Kept within 0 and 100; without the form ability a gain empties the
  // gauge.
  virtual void AddFormGauge(float amount);
  // Kept within 0 and the scaled maximum.
  virtual void AddPoise(float amount);
  // Kept within 0 and the maximum.
  virtual void AddDurability(float amount);
  // The damage recorded for the next ApplyDamage.
  virtual float GetPendingDamage();
  // The playable characters' form flags: the second form is out, and two
  // more (false here).
  virtual bool IsSecondForm();
  virtual bool GetFormByteB();
  virtual bool GetFormByteC();
  // The switch IgnoresSlowMotion reads.
  virtual void SetIgnoresSlowMotion(uint8_t value);
  // The boss number; -1 for an ordinary character.
  virtual int GetBossIndex();
  // Plays the cue there; the camera's focus is heard at the listener.
  virtual int PlaySoundAt(int cue, int play_kind, const Float4* position, const Float4* rotation);
  // Plays the named action cue there; the answer names the playing sound
  // slot (to stop it), -1 for none.
  virtual int PlayVoiceAt(const char* name, int play_kind, const Float4* position, const Float4* rotation);
  // Plays an effect on the body at the attachment bone, in the effect's
  // colour; the handle.
  virtual int SpawnEffect(int effect_id, int attachment, const Float4* scale, int colour_channel,
                          uint8_t flag);
  // Plays an effect at a position; the handle.
  virtual int SpawnEffectAt(int effect_id, const Float4& position, const Float4* rotation,
                            const Float4* scale, int colour_channel, uint8_t flag);
  // At once, or letting it finish.
  virtual void StopEffect(int handle, bool now);
  // The cast's position, rotation and scale; each answers true.
  virtual bool SetPosition(const Float4& position);
  virtual bool GetPosition(Float4* out);
  virtual bool SetRotation(const Float4& angles);
  virtual bool GetRotation(Float4* out);
  virtual bool SetScale(const Float4& scale);
  virtual bool GetScale(Float4* out);
  // Lets the brain steer (unless paused or switched out), then tests the
  // link rules.
  virtual void UpdateBrain();
  // The held target while it stands; else the nearest enemy within the
  // range and the angle about the heading (bosses only when asked).
  virtual CCharacter* UpdateTarget(float range, float angle, bool boss_only);
  // The default status: 100 hit points, skill, attack and defence, 50
  // poise, speed 48.
  virtual void InitStatus(int unused);
  // Shows every bone of the switch models.
  virtual void ShowSwitchedBones();
  // The linked other form of a playable character; null here.
  virtual CCharacter* GetOtherForm();
  // The shared attack data of a story character; null here.
  virtual const void* GetCommonAttackData();
  // Ends the action (action -1).
  virtual void StopAction();
  // Idle on the ground, falling in the air; stops moving and resets the
  // face.
  virtual bool ReturnToIdle();
  // Asks for the switch to the other form; false when it may not switch
  // now.
  virtual bool RequestSwitch1();
  // Asks for the switch out; false unless free to switch.
  virtual bool RequestSwitch2();
  // Steers and walks or runs along the direction; false when it cannot walk
  // now.
  virtual bool Move(const Float4& direction);
  // Walks in one of the four directions (0..3) when walking may start.
  virtual bool StartWalk(int direction_kind);
  // Turns the heading's goal toward the direction by at most a turn step.
  virtual bool TurnToward(const Float4& direction);
  // Locks onto the target; refused while dead.
  virtual bool SetTarget(CCast* target);
  // Drops the target and its marker.
  virtual bool ClearTarget();
  // Runs when running may start.
  virtual bool StartRun();
  // Jumps (again in the air), or else a quick jump.
  virtual bool Jump();
  // Holds charge input 0 or 1; true while a charge of that input runs or
  // can start.
  virtual bool HoldAttack(int input);
  // An attack of the input kind when attacking may start; a charge kind
  // (12, 13) is buffered and answers false.
  virtual bool Attack(int attack_kind);
  // A stage event's action and step, for a character that ignores slow
  // motion.
  virtual bool StartScriptedAction(int action, int step);
  // The link special, when it may start.
  virtual bool StartSpecial();
  // Pushes the character along the direction at the speed and turns it that
  // way.
  virtual void StepToward(const Float4& direction, float speed);
  // StepToward at 0.3 of the move speed.
  virtual void WalkToward(const Float4& direction);
  // Shortens a hold status.
  virtual bool Struggle();
  // The last defeat step; an enemy fades out.
  virtual bool StartDefeat();
  // Twice the word of the attack's value window the motion frame is in.
  virtual bool GetWindowValue(float* out);
  // The attack's hover word, when it has one.
  virtual bool GetHoverValue(int32_t* out);
  // Whether the action step, or an attack's steer window, lets the input
  // turn the character.
  virtual bool CanSteer();
  // Whether the action (at the step; -1 any) may start now, by statuses,
  // mode and the running action.
  virtual bool CanStartAction(int action, int step);
  // Whether an attack of the input kind is available now; the outputs (each
  // may be null) name the cell and the attack state it belongs to, and the
  // skill cost (written only for kinds 17..19).
  virtual bool HasAttack(int attack_kind, int32_t* out_group = nullptr, int32_t* out_row = nullptr,
                         int32_t* out_cell = nullptr, int32_t* out_slot = nullptr, float* out_cost = nullptr);
  // On the ground and free, with the other form ready and half the form
  // gauge.
  virtual bool CanStartSpecial();
  // Whether a playable character may switch form now, and whether nothing
  // holds it from switching (false here).
  virtual bool CanSwitchOut();
  virtual bool IsFreeToSwitch();
  // The idle's step 0.
  virtual void StartIdle();
  // The idle's step 2.
  virtual void StartIdleVariant();
  // Ends the action and starts the given one at the step, with its motion,
  // velocity, voice and effects; a dead character goes to its defeat
  // instead.
  virtual void StartAction(int action, int step, CameraManager* camera, int attack_kind, bool keep_frame);
  // Told when a step is started by hand (the quick jump); nothing here.
  virtual void OnActionStep(int action, int step);
  // Between ground and air, with the step a landing or a fall starts.
  virtual void ChangeMode(int mode);
  // Ends the action: its attack objects, air velocity and carrier as the
  // next action needs.
  virtual void EndAction(int ending_action, int next_action, bool keep_frame);
  // Stops the timeline's effects and sounds; with clear_marks also the kept
  // ones, and forgets what played once.
  virtual void StopTimedEffects(bool clear_marks);
  // Whether a motion id has a body motion, and a camera motion; then the
  // same for an action step's motion.
  virtual bool HasMotion(int motion_id);
  virtual bool HasCameraMotion(int motion_id);
  virtual bool HasActionMotion(int action, int step);
  virtual bool HasActionCameraMotion(int action, int step);
  // Plays the motion of the action and step on the body and parts, with its
  // timeline and camera motion.
  virtual void SetMotion(int action, int step, bool keep_frame, CameraManager* camera);
  // On the body and the parts that play the motion.
  virtual void SetMotionFrame(float frame);
  // The step's clocks: action, mode, poise, hit chain and status timers.
  virtual void UpdateTimers();
  // Ends the build-ups and statuses whose time is out and moves their
  // effects.
  virtual void UpdateStatusEffects();
  // Applies the recorded damage: hit points, reaction, popups, camera
  // shake.
  virtual void ApplyDamage();
  // The abilities' refills and the form gauge's drain in the second form.
  virtual void UpdateGauges();
  // Turns the heading toward its goal at the action step's (or the
  // attack's) rate.
  virtual void UpdateTurn();
  // The step's move from the velocity.
  virtual void ApplyVelocity();
  // Keeps, replaces or drops the locked target.
  virtual void UpdateLockOn();
  // The running action's rules: the next action or step once its motion
  // ends or the input asks.
  virtual void UpdateAction();
  // Told of a form attack; nothing here.
  virtual void OnFormAttack();
  // Starts and stops the timeline's effects and sounds that this frame
  // passed.
  virtual void UpdateTimedEffects();
  virtual void UpdateTimedVoices();
  // The step's move from the action, the root motion and the input, with
  // acceleration.
  virtual void UpdateMovement();
  // The action step's (or the attack's) gravity; none on the ground.
  virtual void ApplyGravity();
  // Puts a fallen-out character back at its last ground; an enemy dies.
  virtual void CheckFallOut();
  // The face, the timed effects and sounds, the movement and the action.
  virtual void StepTimelines();
  // Charge timing, carry time, poise mode and the timeline's ground snap.
  virtual void UpdateLateEffects();
  // Starts the buffered attack kinds, unless an attack runs outside its
  // cancel window.
  virtual bool StartBufferedAttack(bool run_workers);
  // The frame a held charge stops the motion at; -1 when none is held.
  virtual float GetChargeHoldFrame(float frame_time);
  // An attack object of the action's attack window; false when gated or
  // without a hit area.
  virtual bool SpawnAttack(int attack_kind, int window, float life_time, int param, CAtkObj** out);
  // The projectile of the action's event, from the body or a part.
  virtual bool FireProjectile(int event_index, int param);
  // Whether an attack of the kind cannot hurt the character now (statuses,
  // invincible steps, deflection).
  virtual bool IsImmuneTo(int attack_kind);
  // The damage taken per 100 of defence, after modifiers and statuses.
  virtual float GetDamageTakenPercent();
  // The speed modifiers' rate.
  virtual float GetSpeedRate();
  // After the modifiers and the power status.
  virtual float GetAttackPower(int unused_kind);
  // After the modifiers.
  virtual float GetDefence();
  // The degrees a step may turn: 8 times the step time.
  virtual float GetTurnStep();
  // The weapon key and second word of the part table in use; 0 without one.
  virtual int32_t GetPartTableValueA();
  virtual int32_t GetPartTableValueB();
  // The part slot of a record in use; -1 for none.
  virtual int GetPartId(int record);
  // The part slot (and matrix) of the part with the key; -1 for none.
  virtual int FindPartByKey(uint32_t key, Matrix44** out_matrix);
  // The weapon key and second word of the character's own part table.
  virtual int32_t GetOwnPartTableValueA();
  virtual int32_t GetOwnPartTableValueB();
  // Whether the record in use is shown now.
  virtual bool IsPartShown(int record);
  // The part slot of an accessory record; -1 for none.
  virtual int GetExtraPartId(int accessory);
  // The part slot (and matrix) of the accessory with the key; -1 for none.
  virtual int FindExtraPartByKey(uint32_t key, Matrix44** out_matrix);
  // True outside the accessory records.
  virtual bool IsExtraPartShown(int accessory);
  // Both as GetExtraPartId.
  virtual int GetExtraPartIdB(int accessory);
  virtual int GetExtraPartIdC(int accessory);
  // The matrix of a weapon part; null for any other.
  virtual Matrix44* GetPartMatrix(int record);
  // The matrix of an accessory part; null for any other.
  virtual Matrix44* GetExtraPartMatrix(int accessory);
  // The record in use; null outside them.
  virtual PartRecord* GetPartRecord(int record);
  // Null outside the four accessory records.
  virtual AccessoryPartRecord* GetExtraPartRecord(int accessory);
  // The part table's record count.
  virtual int GetPartCount();
  // The four accessory records.
  virtual int GetExtraPartCapacity();
  // The accessory counts of the character and of its costume.
  virtual int GetCharaAccCount();
  virtual int GetCosAccCount();
  // The level's entry, else the lowest level's; null without entries.
  virtual const void* FindLevelEntry(int level);
  // Points the data references at the character's own blocks.
  virtual CCharacter* BindData();
  // Reads the attack table and data from an entry; a refused entry leaves
  // both empty.
  virtual bool LoadAttackData(AttackData* data, AttackTable* table, const uint8_t* entry, int32_t size);
  // Reads the motion set; a refused entry leaves it empty.
  virtual bool LoadCharacterRecord(MotionSet* set, const uint8_t* entry, int32_t size);
  // Reads the AI record; a refused entry leaves it empty.
  virtual bool LoadRecord101(AiRecord* record, const uint8_t* entry, int32_t size);
  // Takes the parameter head, the level entries (in place) and the
  // character id.
  virtual void LoadParamEntries(const uint8_t* entry, int32_t size);
  // The highest and lowest levels of the level entries.
  virtual void GetLevelRange(int32_t* highest, int32_t* lowest);
  // Takes the part scale items (in place), the gauge height and the scale
  // class, and applies them.
  virtual void SetPartScales(const uint8_t* entry, int32_t size);
  // Applies the scale items of the key to the body's bones and the body.
  virtual void BuildPartMatrices(int32_t key);
  // Takes the link rules (in place) and fills the link slots they name.
  virtual void SetLinkRules(const uint8_t* entry, int32_t size);
  // The value of the first ready, untaken link slot; 0 for none.
  virtual int32_t GetReadyLinkValue();
  // Tests the rules of the waiting link slots and marks those met ready.
  virtual void UpdateLinkRules();
  // Takes a ready link slot and gives its parameter.
  virtual void TakeLinkSlot(int slot, int32_t* out_param);
  // A playable character's face; null and false here.
  virtual FacialController* GetFacialController();
  virtual bool HasFacialPatterns();
  // The stored camera position and rotation.
  virtual void SetViewPoints(const Float4& a, const Float4& b);
  // Steps the colour fade.
  virtual void UpdateColourFade();
  // Fades, then hides, the character while it is out of view or the camera
  // too near.
  virtual void UpdateNearFade(bool visible, bool locked, float eye_distance);
  // The critical-hit rate.
  virtual float GetCritRate();
  // The break stages of a playable character's armour; nothing here.
  virtual void CommitBreakStage();
  virtual void SetBreakStage(int stage);
  virtual void RepairBreakStage();
  // Where the voice comes from: the voice bone, facing the heading; the
  // camera's focus is not placed.
  virtual void GetVoicePosition(VoicePlacement* out);

  // ---------------------------------------------------- plain members
  // The cast as a character: null for a null cast and for a cast whose kind
  // is not a character kind or that is not built as a character.
  static CCharacter* FromCast(const CCast* cast);
  CCast* AsCast() { return this; }

  bool HasModels() const { return GetEntryCount() > 0; }
  int GetModelEntryCount() const { return GetEntryCount(); }
  void SetHeading(float heading) { rotation_.y = heading; }
  void SetFacing(const Float4& rotation);
  const Float4& GetBodyPosition() const { return vBodyPosition; }

  // ---------------------------------------------------- body queries
  // The body entries: 0 when part slots 2, 3 and 4 have no variants; {2}
  // when slot 2 has; else {3, 4}. out may be null.
  int GetBodyModelParts(int32_t out[2]);
  // -1 for hash 0 or without a body model; else the bone of that name hash
  // in the body entry (-1 none).
  int FindBodyBone(uint32_t hash);
  int FindBodyBoneByName(const char* name);
  // Identity for a negative bone or without a body instance; else the
  // bone's model-space matrix times the world matrix, or the world matrix
  // alone for a bone the body model does not have.
  void GetBodyBoneMatrix(Matrix44* out, int bone);
  // The speed of track 0 of the body model (slot 63); 0 without one.
  float GetBodyMotionSpeed();
  // outPosition = position when given; with a field controller and
  // outColour: colour, or white without one. Returns value.
  int32_t FillEffectPlacement(int32_t value, const Float4& position, Float4* out_position,
                              const Float4* colour, Float4* out_colour) const;

  // ------------------------------------------------ shared queries
  // True without a current motion or when the body model's motion
  // (slot 63's entry) has finished.
  bool IsCurrentMotionFinished();
  // The frame of track 0 of the body model; 0 without one.
  float GetCurrentMotionFrame();
  // The stored view pair while the character ignores slow motion, else its
  // own position and rotation. Either output may be null.
  void GetCameraPose(Float4* position, Float4* rotation) const;

  // ------------------------------------------------ movement against the field
  // The resolved end of the query's sweep against the field (and its
  // objects with with_objects) in out, and the kHitGround / kHitWall /
  // kHitCeiling flags. Touches nothing but out.
  uint32_t SolveMove(const SweepQuery& query, Float4* out, bool with_objects) const;
  // The ground height under the point, kNoGround without a field or grid.
  float GetGroundAt(const Float4& point, bool with_objects) const;
  // The ground between the query's start and end heights: kHitGround with
  // out = end at the ground height, else 0 and out untouched.
  uint32_t FindGroundBetween(const SweepQuery& query, Float4* out, bool with_objects) const;
  // The floor-ray form: kHitGround with the stop point and the unit normal
  // (may be null) of the first floor crossed from start to end, and that
  // floor's attribute word (may be null; untouched without a hit).
  uint32_t FindGroundBetween(const SweepQuery& query, Float4* out, Float4* normal, bool with_objects,
                             uint32_t* attribute = nullptr) const;
  // One wall sweep from start to end: kHitWall with the stop point and the
  // normal (may be null), else 0 and the outputs untouched.
  uint32_t SweepWalls(const SweepQuery& query, Float4* out, Float4* normal, bool with_objects) const;

  // --------------------------------------------------------- hit-stop
  // Own: this character's hit-stop (time left, time factor). Otherwise the
  // program-wide slow-down, only while the camera follows this character.
  void SetHitStop(float time, float scale, bool own);
  void ClearHitStop(bool own);
  // The second draw pass takes a character that fades out near the camera
  // or vanishes.
  bool IsDrawnInSecondPass() const { return nearFade.bActive == 1 || vanishFade.bActive == 1; }
  // Shader vectors A = B = (1, 1, 1, 0) and C = (colour fade, near or
  // vanish value A, colour fade, near or vanish value B) before the models
  // are drawn; true when any fade is in force.
  bool ApplyFadeShaderValues();
  // Vector C back to 0 after a faded draw.
  void ResetFadeShaderValue();

  // ------------------------------------------------------ receiving hits
  // OnAttackHit (slot 29) refuses an attack the character already took,
  // one inside its attacker's guard time, one it deflects and one it is
  // immune to; every other hit is folded into damageRecord, which keeps
  // the strongest reaction, and shows its hit effects. ApplyDamage (slot
  // 149) consumes the record and the landed hits once per step.

  // Mode -1 always breaks through, 0 reacts once the poise is broken, 1
  // (armour) neither reacts nor loses poise. Reads damageRecord.
  void ReactToHit(int mode, bool killed);
  // Ends this character's deflection (equipment effect 0), with its effect,
  // voice and the party's guard-broken flag.
  void BreakGuard();
  // Statuses 2 and 4 gather amounts until one passes its limit.
  void AddBuildUp(int status, float amount) { AddStatusBuildUp(status, amount); }
  // The kept attacker of this frame's hits is on the player side.
  bool WasHitByPlayerSide() const;

  // ------------------------------------------------------------- fades
  // Fade values run from 0 (normal look) to 1 (gone). The colour fade holds
  // `from` until the timer reaches the start time and arrives at `to` at
  // the end time; a fade to 0 ends there, a fade to 1 holds.
  void ClearColourFade() { colourFade = {}; }
  void StartFadeFromOne(float end_time, float start_time);
  void StartFadeFromZero(float end_time, float start_time);
  void StartFadeFromCurrent(float end_time, float start_time);
  bool IsColourFadeActive() const { return colourFade.bActive != 0; }
  bool IsColourFadeDone() const {
    return colourFade.bActive == 0 || !(colourFade.fTimer < colourFade.fEndTime);
  }
  void ClearNearFade() { nearFade = {}; }
  void ClearVanish() { vanishFade = {}; }
  // Over 30 step-time units.
  void StartVanish();
  void UpdateVanish();
  bool IsVanishing() const { return vanishFade.bActive != 0; }
  bool IsVanishDone() const { return vanishFade.bDone != 0; }

  // ------------------------------------------------------- field effects
  // The flags are kept with or without a field controller.
  void DimField(const Float4& colour, float time);
  void UndimField();
  void StartFieldBlur();
  void EndFieldBlur();
  bool IsFieldDimmed() const { return bFieldDimmed != 0; }
  bool IsFieldBlur() const { return bFieldBlur != 0; }

  // --------------------------------------------------- voices and effects
  // Channels 0..2 of the motion set's colour entry of the id, / 255;
  // 32..35 one of them at random. White for any other channel or an id the
  // table lacks; out unchanged without a motion set.
  void GetEffectColour(int effect_id, int channel, Float4* out) const;
  // With a hash: follows that bone of the model row (-1 when absent);
  // without (0): at the character's position and rotation. -1 for a
  // negative id or a refused effect.
  int SpawnEffectOnBone(int effect_id, int model_row, uint32_t bone_hash);
  // The old hips effect stopped, a new one on the body's "hips".
  void StartHipsEffect();
  bool IsVoiceBusy();
  void StartSpeaking();
  void StopSpeaking();
  // The collision radius against the standard 70.
  float GetSizeRate() const { return GetRadius() / 70.0f; }

  // Bit sets: only bits 0..31 exist; any other bit reads false and writes
  // nothing.
  bool HasAbility(int bit) const;
  void AddAbility(int bit);
  void RemoveAbility(int bit);
  bool TestRequestFlag(int bit) const;
  void SetRequestFlag(int bit);
  void ClearRequestFlag(int bit);
  bool TestStatus(int bit) const;
  void AddRequestBits(uint32_t bits) { uRequestBits |= bits; }
  bool TestRequestBits(uint32_t bits) const { return (uRequestBits & bits) != 0; }
  // False outside 0..15.
  bool HasEquipEffect(int n) const;

  bool IsAppeared() const { return bAppeared != 0; }
  CCharacter* GetLastAttacker() const { return pLastAttacker; }
  int32_t GetScaleClass() const { return iScaleClass; }
  bool IsInMode(int mode) const { return iMode == mode; }
  void GetMode(int32_t* out) const;
  void SetMode(int mode) { iMode = mode; }
  // Step -1 matches every step of the action.
  bool IsInAction(int action, int step) const;
  // A camera manager is bound and it follows this character.
  bool IsCameraFocus() const;

  CCatAsset* GetCatAsset() const { return pCatAsset; }
  bool IsVisible() const { return bVisible != 0; }
  int32_t GetAppearSerial() const { return iAppearSerial; }
  uint32_t GetName() const { return uNameHash; }
  int32_t GetCharaId() const { return iCharaId; }
  void SetCharaId(int32_t id) { iCharaId = id; }
  int32_t GetGroupId() const { return iGroupId; }
  CameraManager* GetCameraManager() const { return pCamera; }
  bool IsImmortal() const { return bImmortal != 0; }
  bool IsSwitchedOut() const { return bSwitchedOut != 0; }
  const void* GetActionData() const { return pActionData; }
  int32_t GetAtkCtrlValue() const { return atkCtrl.GetAttackSerial(); }

  float GetMaxHp() const { return fMaxHp; }
  float GetHp() const { return fHp; }
  float GetSkillGauge() const { return fSkillGauge; }
  float GetMaxSkillGauge() const { return fMaxSkillGauge; }
  float GetFormGauge() const { return fFormGauge; }
  int32_t GetLevel() const { return iLevel; }
  float GetMoveSpeed() const { return fMoveSpeed; }
  float GetPoise() const { return fPoise; }
  float GetPoiseMax() const { return fPoiseMax; }
  void SetPoise(float poise) { fPoise = poise; }
  // fHp x 100 / fMaxHp.
  float GetHpPercent() const { return fHp * 100.0f / fMaxHp; }
  // Lowered to the maximum when above it; no lower bound.
  void SetHp(float value);
  void SetSkillGauge(float value);
  bool IsHpFull() const { return fHp >= fMaxHp; }
  bool IsSkillGaugeFull() const { return fSkillGauge >= fMaxSkillGauge; }
  void SetBrainPauseTime(float t) { fBrainPauseTime = t; }
  void SetHideTime(float t) { fHideTime = t; }
  void SetInvincibleTime(float t) { fInvincibleTime = t; }
  // Switched out of play for a party switch: the brain no longer steers.
  void SetSwitchedOut(uint8_t flag) { bSwitchedOut = flag; }
  // The second form's gauge ran out.
  bool IsFormExhausted() const { return bFormExhausted != 0; }
  void SetCameraNearA(float d) { fCameraNearA = d; }
  void SetCameraNearB(float d) { fCameraNearB = d; }

  // What a stage's enemy slot sets on its character (see the members).
  void InitParamBlock(float a, float b) {
    fParamBlock[0] = a;
    fParamBlock[1] = b;
  }
  void SetVariant(uint32_t variant) { uVariant = variant; }
  void SetStageValue(CFieldCtrl* field) { pFieldCtrl = field; }
  void SetInvulnerable(bool on) { bImmortal = on ? 1 : 0; }
  void SetEnemyFlag(bool on) { bEnemyFlag = on ? 1 : 0; }
  bool IsEnemyFlagSet() const { return bEnemyFlag != 0; }
  void SetCameraMatrix(const Matrix44& m) { mCameraMatrix = m; }
  void SetDisplayByte(uint8_t value) { bDisplayByte = value; }
  // The gauge a versus stand-in fills: the skill gauge, added to within
  // 0 .. its maximum.
  void SetGaugeMax(float value) { fMaxSkillGauge = value; }
  void AddGauge(float value);
  int32_t GetMarkerKind() const { return iMarkerKind; }
  int32_t GetCharacterClass() const { return iScaleClass; }
  float GetGaugeHeight() const { return fGaugeHeight; }
  void GetMedalBounds(int32_t* low, int32_t* high) const {
    *low = iDropValueA;
    *high = iDropValueB;
  }
  int32_t GetExpValue() const { return iRewardValue; }
  // The drop table the character's owner gives it (null: none) and the key
  // its defeats look up in it.
  void SetDropTable(const CharaDropEntry* entries, int32_t count, uint32_t key) {
    pDropEntries = entries;
    iDropEntryCount = entries != nullptr && count > 0 ? count : 0;
    uDropKey = key;
  }
  uint32_t GetDropKey() const { return uDropKey; }
  // The entry of `key`; null when the table has none.
  const CharaDropEntry* FindDropEntry(uint32_t key) const;
  void ClearCarrier();
  void ClearVelocity() { vVelocity = {}; }
  void ClearKnockVelocity() { vKnockVelocity = {}; }
  void SetPushVelocity(const Float4& velocity, float damping);
  // Every velocity and displacement of the step to zero.
  void StopMovement();
  float GetCountUpTimer() const { return fCountUpTime; }
  // The current attack cell's cell, null without one; its row, 0 without.
  const AttackCell* GetAttackCellWords() const;
  int32_t GetAttackCellValue() const;

  // The status members iLevel .. cEquipEffect as one record.
  void CopyStatusRecord(const CharaStatusRecord& record);
  void GetStatusRecord(CharaStatusRecord* out) const;

  // Binds the brain and makes this character its owner (null: none).
  void SetBrain(CharaBrain* brain);

  // ------------------------------------------------------- lifecycle
  // The 12 part slots and their variant counts from the bound package
  // (pCatAsset; nothing without one): hair, head, body, upper and lower
  // body by model count, then at most four accessory records, "CHARA_ACC"
  // entries under "MODEL" first, "COS_ACC" under a loaded "COS" after
  // them, each one part slot from 7; the weapon records through
  // SetExtraParts. Records are taken only whole and inside their entry.
  void LoadCharacterModelParts();
  // The own part table cleared (every part slot -1), then at most four
  // weapon records of a "WEAPON_PARAM" entry of `size` bytes (null: none):
  // only whole records inside the entry, none for a negative count. Record
  // i takes part slot 5 + i, its angles in radians and, when its data says
  // shown at start, shown now; counts[5 + i] = 1 (counts may be null). The
  // number taken.
  int SetExtraParts(const uint8_t* entry, int32_t size, int32_t* counts);
  // InitStatus(0), the options' camera manager when given, no action.
  void ApplyLoadOptions(const CharacterLoadOptions* options);
  // The program-wide appearance counter that Appear hands out and then
  // advances; for tests that need a known start.
  static int32_t GetAppearCounter();
  static void SetAppearCounter(int32_t value);
  // Unless keep: stops the hips effect at once when the handle still plays
  // the hips effect's data; the handle is forgotten in every case.
  void StopHipsEffect(bool keep);
  // Both charge-attack bytes from row 0 of attack groups 0 and 1: a cell
  // of kind 14 sets byte 0, else one of kind 15 byte 1. Nothing without an
  // attack table.
  void ScanChargeAttacks();
  // The own and the five extra motion sets emptied; no set bound.
  void ClearMotionSets();
  // The ready, taken and mark flags of the link slots; values and
  // parameters stay.
  void ClearLinkStates();
  void ClearLinkMarks();
  // Slots 0..3; nothing (false) outside.
  void SetLinkMark(int slot);
  bool GetLinkMark(int slot) const;

  // --------------------------------------------------- data binding
  // The motion set whose entry for the motion id has word `kind` (0..7)
  // at 0 or above: the own set first, then the extra sets in use; its
  // groups and camera motions through the outputs (each may be null).
  // Null, outputs untouched, when none has it or id or kind is outside.
  MotionSet* FindMotionSet(int id, int kind, CRmo* (**groups)[kMotionsPerGroup], CRcm*** cameras);
  // The cast scale: the whole-body item's when on and one is bound, else
  // (1, 1, 1, 1).
  void ApplyBodyScale(bool on);

  // ------------------------------------------------------- part tables
  // The own part table becomes the bound one (Reset unbinds it).
  void BindPartTable() { pPartTable = &partTable; }
  // Part slot p shown or hidden in every accessory record and in-use own
  // record that holds it; nothing for p below 0.
  void SetPartShown(int part_slot, bool shown);
  // The shown-at-start flag of the first accessory record holding the
  // part slot, else of the first in-use own record; false when none does.
  bool IsPartShownAtStart(int part_slot) const;

  // --------------------------------------------------------- modifiers
  // The "GAMESTATUS" definition of the key into the active record of that
  // key, else the first free one; its cue plays at the character. Instant
  // definitions (duration 0) start their effect, heal or refill at once
  // and hold no record. A timed record counts its duration in the
  // character's clock (30 per second); records of one effect id share one
  // effect. An unknown key or no free record does nothing.
  void AddModifier(uint32_t key);
  // Regeneration each step (not scaled by time), the timers down by
  // `time`, ended records freed and their effect stopped with its last
  // owner. Nothing while the camera manager plays a recorded camera.
  void UpdateModifiers(float time);
  // Whether a record of the kind is active; *rate (may be null) = 1 + the
  // sum of (rate - 1) over them, 0.1 when below 0.
  bool GetModifierRate(int kind, float* rate) const;

  // -------------------------------------------------- gauges, status
  // Clamped to 0..100.
  void SetFormGauge(float value);
  void SetLevel(int32_t level) { iLevel = level; }
  // Kinds 2, 4, 5, 6 and 7 only (kind 4 not with ability 1): the bit and
  // its time; kind 2 makes the cast solid; kind 4 on the ground starts the
  // hold action and its voice.
  void SetStatus(int kind);
  // The bit, its time and its effect (stopped at once); the cooldown of
  // kinds 2 and 3; a hold that ends in its action returns to idle. Kinds
  // outside 0..7 change nothing.
  void ClearStatus(int kind);
  // Kinds 2 and 4 gather amounts until one passes the threshold outside a
  // cooldown; a negative threshold never triggers.
  void AddStatusBuildUp(int kind, float amount);

  // ------------------------------------------------ attack table, charge
  // The attack of the input kind from the table (HasAttack): the state it
  // belongs to filled and made current, its attack-data record running,
  // then StartAction(3, step, ...). False, and nothing changed, without
  // table or data, when HasAttack refuses, or when the cell names no cell
  // of the table or no attack record (index outside the attack count).
  bool StartAttack(int attack_kind, bool run_workers);
  // State n (0 or 1) zeroed; nothing for another n.
  void ClearAttackState(int n);
  // Both states zeroed and no attack data running.
  void ClearAttackStates();
  // The follow-up condition of a table cell: with skip false; kind 0 true,
  // 1 the running attack connected, 2 it did not, 3 the current state's
  // group is 2 or 3; any other kind true.
  bool TestCellCondition(int32_t kind, bool skip);
  // Attacking, and none of input kinds 0..3 is available.
  bool HasNoFollowUpAttack();
  // The charge time of the running attack's first holding charge window;
  // 99999 without one.
  float GetChargeTime();
  // Whether a holding charge window of the running attack covers the
  // motion frame; *crossed_start_now (may be null): the frame crossed that
  // window's first frame in this step.
  bool IsInChargeWindow(uint8_t* crossed_start_now);
  // The value word of the first holding charge window of the input (0 or
  // 1); 0 without one.
  float GetChargeWindowValue(int input);
  // The five status build-ups of the running attack's build-up events at
  // the motion frame: word 7 x rate + word 8 into the slot word 6 names;
  // a slot outside 0..4 adds nothing. All 0 outside an attack.
  void SumBuildUps(float rate, float out[kBuildUps]);

  // ------------------------------------------- conditions and gates
  // One condition kind of the character's own state; kinds outside 0..25
  // are always true. Kinds 1 and 2 ask HasAttack (slot 130).
  bool TestCondition(int32_t kind);
  // The two condition kinds an entry begins with (words 0 and 1), the
  // second not tested when the first fails. A null entry has none: true.
  bool TestEntryConditions(const void* entry);
  // The attack record's gate list (36-byte gates: conditions, first and
  // last id, kind, whose, value, mode): every gate covering the id must
  // hold its conditions and, unless of kind 4, its value test against this
  // character or `other`. True without a record or gates.
  bool TestGates(const AttackRecord* record, int32_t id, CCharacter* other);
  // The same over the timeline's 28-byte gates, without conditions and
  // without another character.
  bool TestGatesB(const TimelineRecord* record, int32_t id);
  // Gate kinds 0 (character id), 2 (name hash) and 3 (part-table value)
  // compare the chosen character's value; other kinds, whose = 2, a
  // missing other character or a value of 0 pass.
  struct GateValue {
    int32_t iWhose;  // 0 this character, 1 the other, 2 nobody
    int32_t iValue;
    int32_t iMode;  // 0 equal, 1 different, others pass
  };
  bool TestGateValue(int32_t kind, const GateValue& value, CCharacter* other);
  // In an attack, one of the running attack's cancel entries whose gates
  // hold has reached its recovery frame (a negative one: the motion's
  // end).
  bool IsInCancelWindow();
  // Recovery frame (or the body motion's end frame) minus cancel start of
  // the first counting cancel entry, frames doubled; -1 without one.
  float GetCancelLead();

  // ------------------------------- the running attack's timed entries
  // Frames of the entries are stored at half rate and doubled here. An
  // entry holds when its gate and its two conditions hold (no other
  // character). The timed-event readers answer only in an attack
  // (action 3).

  // Each slow-motion cue whose frame lies in [fPrevMotionFrame,
  // fMotionFrame] starts the per-cast slow motion at its factor, this
  // character exempt, for its end word minus its frame word (not doubled).
  void StartDueSlowMotions();
  // Each holding impulse event whose frame this step crossed ([previous,
  // current), or both equal to it): vPushVelocity = its vector turned by
  // the character's rotation, fPushDamping = its damping.
  void StartDueImpulses();
  // The first holding timed event of the kind (and of the key word and the
  // name word when asked to match them); with check_frame it must also
  // cover fMotionFrame (a negative first frame is the motion's end, a
  // negative last one is open). Its value word and key word go to the
  // outputs (each may be null).
  bool FindTimedEvent(int kind, float* out_value, int32_t* out_key, bool check_frame, int32_t key,
                      bool match_key, uint32_t name, bool match_name);
  // The value of the first holding speed-rate event covering the frame;
  // 1.0 without one.
  float GetTimedSpeedRate();
  // A ground-snap event whose first frame this step crossed: the anchor's
  // position (the target's when the event asks for it and one is held,
  // else this character's), landed on the ground when the event asks, and
  // the offset to move by. False without one; outputs untouched then.
  bool GetTimedGroundSnap(Float4* position, Float4* offset);
  // The poise mode (0, 1 or 2; another value leaves *mode as it is) and
  // scale of the first holding poise event covering the frame.
  bool GetTimedPoiseMode(int32_t* mode, float* scale);
  // The mode taken; a changed scale moves the poise by the change of its
  // ceiling; a mode other than 0 refills the poise.
  void SetPoiseMode(int mode, float scale);
  // One of this character's attacks connected with target: the link mark
  // of the running attack's link event naming the target is set.
  void OnAttackConnected(CCharacter* target);

  // ------------------------------------------------ movement helpers
  // Unless the move input is held or steering is refused: turn toward the
  // carrier, else toward the target UpdateTarget finds within 2000.
  void FaceCarrierOrTarget();
  // The pull of this step toward the ring 1.5 carrier radii around the
  // carrier's middle (0.15 of the way, at most 400, times fStepTime; w 1).
  // False, out untouched, without a carrier.
  bool GetCarryPull(Float4* out);
  void StartWobble(const Float4& vector, float time);
  // Turns toward other, unless attacking.
  void FaceCharacter(CCharacter* other);
  void SetPushable(bool on);
  // The motion-rate factor of a model row: 1.0 for every row.
  float GetMotionRate(int model_row) const;

  // ------------------------------------------ attack objects and projectiles
  // The first hit area of the window's range that holds (the range cut to
  // the records the data has); null without one.
  const void* FindHitArea(const void* window);
  // Per frame of an attack (and of the link special's step 4): spawns the
  // windows' hits that fall due between the previous and current frame.
  void SpawnDueAttacks();
  // Per frame: keeps the spawned objects on their bones (or at the
  // character's middle) and forgets the ones that ended.
  void PlaceAttackObjects();
  // Per frame of an attack: fires the projectile events whose frame passed.
  void FireDueProjectiles();

  // ----------------------------------------------------------- members
  // Public like the record they are: the character's routines, its
  // derived classes and the stage read and write them by name.

  // Identity, flags and action state.
  uint8_t bAppeared;
  int32_t iAppearSerial;
  int32_t iActionSerial;
  int32_t iAttackSerial;
  CharaBrain* pBrain;
  uint8_t bImmortal;
  uint32_t uNameHash;
  int32_t iCharaId;
  int32_t iGroupId;
  uint8_t bVisible;
  uint8_t bDrawHpBar;
  uint8_t bVoiceReady;
  uint8_t bPoseRefresh;
  int32_t iMode;
  int32_t iAction;
  int32_t iActionStep;
  int32_t iPrevAction;
  uint32_t uRequestBits;
  Float4 vMoveInput;
  int32_t iAirDashMax;
  int32_t iAirDashLeft;
  int32_t iBoneSwitchModel;
  int32_t iBodyModel;
  uint8_t bFormSwitchBack;
  uint8_t bFieldDimmed;
  uint8_t bFieldBlur;
  int32_t iAttackCounter;
  uint8_t bHitInAction;
  CCharacter* pLastAttacker;
  float fDeadTime;
  uint8_t bDurabilityTaken;
  uint8_t bFormExhausted;
  int32_t iGroundState;
  uint8_t bAttackHit;
  uint8_t bPrevAttackHit;
  int32_t iAttackChain;
  int32_t iAttackKind;
  int32_t iAttackKindB;

  // Movement.
  Float4 vSteerVelocity;
  Float4 vVelocity;
  Float4 vLastVelocity;
  Float4 vWorldWanted;
  Float4 vTurnTarget;
  Float4 vRootPrev;
  Float4 vRootOffset;
  Float4 vStepMove;
  Float4 vPrevStepMove;
  Float4 vStepExtra;
  Float4 vStepPush;
  Float4 vPushVelocity;
  uint8_t bAirAttackVelocity;
  float fPushDamping;
  float fMotionMoveScale;
  float fStepMoveScale;
  float fMotionSpeed;
  int32_t iKnockDirection;
  float fPrevMotionFrame;
  float fMotionFrame;
  uint8_t bMotionEnded;

  // Clocks and timers.
  float fModeTime;
  float fActionTime;
  float fActionStepTime;
  float fPrevActionTime;
  float fPrevActionStepTime;
  float fBrainPauseTime;
  float fHideTime;
  float fCountUpTime;
  float fInvincibleTime;
  float fUnscaledTime;
  float fPoiseRegenDelay;
  float fPoiseRegenTimer;
  float fPoiseBreakTime;
  float fPoiseRefillTime;

  // Poise, steering and target.
  int32_t iPoiseMode;
  float fPoiseScale;
  float fAccelRate;
  float fDecelRate;
  float fRunRamp;
  CCast* pTarget;
  uint8_t bHasTarget;
  Float4 vKnockVelocity;
  float fKnockDamping;
  int32_t iPendingReaction;
  int32_t iHitsTaken;
  float fTimeSinceHit;
  Float4 vWobble;
  float fWobbleTime;
  float fWobbleLength;
  CCast* pCarrier;
  int32_t iCarrierSerial;
  float fCarryTime;

  // Status.
  uint32_t uBuildUpBits;
  float fBuildUp[kBuildUps];
  float fBuildUpLimit[kBuildUps];
  float fStatusCooldown[kBuildUps];
  uint32_t uStatusBits;
  float fStatusTime[kStatusEffects];
  int32_t iStatusEffect[kStatusEffects];

  // Attack and timeline handles.
  CAtkObj* iAttackObjects[kAttackObjectSlots];
  CFieldCtrl* pFieldCtrl;
  uint8_t bAttachedEffectOnce[kAttachedEffects];
  int32_t iAttachedEffect[kAttachedEffects];
  int32_t iAttachedEffectCount;
  uint8_t bPlacedEffectOnce[kPlacedEffects];
  int32_t iPlacedEffect[kPlacedEffects];
  float fPlacedEffectTime[kPlacedEffects];
  uint8_t bPlacedEffectKeep[kPlacedEffects];
  int32_t iPlacedEffectCount;
  int32_t iKnockEffect;
  int32_t iTargetMarker;
  uint8_t bTimedSoundOnce[kTimedSounds];
  int32_t iTimedSound[kTimedSounds];
  uint8_t bTimedSoundFollow[kTimedSounds];
  int16_t sTimedSoundEntry[kTimedSounds];
  int32_t iTimedSoundCount;
  int32_t iCurVoice;
  CameraManager* pCamera;
  float fHitZoom;
  float fCameraNearA;
  float fCameraNearB;

  // Attack input and hit-stop.
  float fChargeTime[2];
  uint8_t bChargeHeld[2];
  float fHoldStep[2];
  uint8_t bChargeFired[2];
  float fChargeThreshold;
  uint8_t bHasChargeAttack[2];
  int32_t iAttackRoll;
  float fHitStopTime;
  float fHitStopScale;
  uint8_t bHitStop;
  uint8_t bIgnoreSlowMotion;
  uint8_t bSwitchedOut;
  uint8_t bDrawShadow;

  // Body, parts and requests.
  Float4 vBodyPosition;
  Float4 vBodyRotation;
  Float4 vLastGroundPos;
  uint8_t bFellOut;
  CTexture* pShadowTexture;
  int32_t iPartScaleCount;
  const void* pPartScales;
  const void* pBodyScaleItem;
  uint8_t bBodyScaled;
  uint32_t iPartScaleKey;
  float fGaugeHeight;
  CBrainPad* pPadBrain;
  Float4 vStoredCameraPos;
  Float4 vStoredCameraRot;
  uint32_t uRequestFlags;
  uint32_t uAbilityBits;
  CCharacter* pDeflectedBy;
  int32_t iHipsEffect;
  Modifier modifiers[kModifierCount];
  int32_t iMarkerKind;
  int32_t iScaleClass;
  ColourFade colourFade;
  NearFade nearFade;
  VanishFade vanishFade;
  DamageRecord damageRecord;
  LandedHitRecord landedHits;
  // Called with the context and 0 when a hit kills the character; set by
  // its owner (null: none) and kept by Reset.
  void (*pfnOnDefeat)(void* context, int value);
  void* pOnDefeatContext;
  // Set by a stage's enemy slot and kept for the character's own use: its
  // parameter block, the variant name hash, the enemy byte of its model
  // drawing, the camera's world matrix and the stage's display byte of
  // this frame, and its drop table with the key it looks up.
  float fParamBlock[2] = {};
  uint32_t uVariant = 0;
  uint8_t bEnemyFlag = 0;
  uint8_t bDisplayByte = 0;
  Matrix44 mCameraMatrix = {};
  const CharaDropEntry* pDropEntries = nullptr;
  int32_t iDropEntryCount = 0;
  uint32_t uDropKey = 0;
  LinkSlot linkSlots[kLinkSlots];
  int32_t iLinkSlotCount;
  int32_t iLinkRuleCount;
  const void* pLinkRules;

  // Data blocks.
  AttackData attackData;
  AttackTable attackTable;
  int32_t iSpecialAttack[3];
  AttackCellState attackCells[2];
  AiRecord aiRecord;
  const AttackData* pAttackData;
  const AttackTable* pAttackTable;
  AttackCellState* pCurAttackCell;
  const AttackCell* pPrevAttackCell;
  const AttackRecord* pActionData;
  // The own set's motions and those of the five extra sets.
  CRmo* pModelMotions[1 + kExtraMotionSets][kMotionGroups][kMotionsPerGroup];
  CRcm* pCameraMotionRefs[1 + kExtraMotionSets][kMotionsPerGroup];
  CRmo* (*pMotionGroups)[kMotionsPerGroup];
  CRcm** pCameraMotions;
  CRcm* pCurCameraMotion;
  const ActionMotionRow* pMotionNameTable;
  MotionSet motionSet;
  MotionSet extraMotionSets[kExtraMotionSets];
  int32_t iExtraMotionSetCount;
  MotionSet* pMotionSet;
  int32_t vCurMotionEntry[15];
  CRmo* pCurMotion;
  const TimelineRecord* pCurTimeline;
  int32_t iCurMotionId;
  uint8_t bCurMotionLoop;

  // Step time and status record.
  float fStepTime;
  float fFrameTime;
  uint8_t bFrozen;
  int32_t iLevel;
  float fMaxHp;
  float fHp;
  float fMaxSkillGauge;
  float fSkillGauge;
  float fFormGauge;
  float fMaxDurability;
  float fDurability;
  float fCritRate;
  float fPoise;
  float fStatusSpare;  // kept with the status record, not read
  float fAttackPower;
  float fDefence;
  float fStatusResist;
  float fPoiseMax;
  float fMoveSpeed;
  int32_t iRewardValue;
  int32_t iDropValueA;
  int32_t iDropValueB;
  int8_t cEquipEffect[16];

  // Embedded objects and part data.
  CAtkCtrl atkCtrl;
  CDamageCtrl damageCtrl;
  CCharaActVoice* pVoiceSet;
  int32_t iVoiceBone;
  PartTable partTable;
  PartTable* pPartTable;
  Matrix44 mPartMatrixA[4];
  int32_t iParamHead[4];  // word 1 is the level entry count
  const void* pLevelEntries;
  AccessoryPartRecord accessoryParts[kAccessoryRecords];
  Matrix44 mPartMatrixB[4];
  int32_t iCharaAccCount;
  int32_t iCosAccCount;
  CCatAsset* pCatAsset;
  CPlayPhysics physics;

 private:
  // The timeline's hide windows hid the character: they alone may show it
  // again once its frame leaves them.
  uint8_t bTimelineHidden_ = 0;
  // The placed-effect places that hold a model effect's id rather than a
  // particle effect's handle.
  uint8_t bPlacedModelEffect_[kPlacedEffects] = {};
  // The action of the last movement phase: leaving a walk changes the
  // blend rates for the first movement of the next action only.
  int32_t iMovedAction_ = -1;

  // Word 11 of the current motion entry, the motion's own speed; 1.0
  // without a current motion.
  float CurrentEntrySpeed() const;
  // The movement phase's timeline speed windows (steps 9), the running
  // attack's speed entries and modifier events (10), and the camera,
  // facial, blur and fade events (11 to 15).
  void RunMotionSpeedEvents();
  void RunAttackSpeedEntries();
  // One speed window of either list: its speed while the frame lies in
  // [start, end], the motion's own speed again once end is passed.
  void ApplySpeedWindow(float start, float end, float speed);
  void RunTimelineViewEvents();
  // A status effect at the body's bone (its root and half the height up
  // when the body has no such bone), scaled by the cast's scale and size;
  // the handle or -1.
  int PlayStatusEffect(int effect_id, const char* bone_name);
  // The held target forgotten and, while the camera follows this
  // character, its marker stopped.
  void DropLockOn();

  // The timeline's placed effect j stopped (at once with now, else let
  // finish; a model effect only forgotten) and its place freed.
  void StopPlacedEffect(int j, bool now);
  // Timed sound place k stopped at once and freed.
  void StopTimedSound(int k);
  // Where a placed entry goes: its model and bone (-1 none) and the
  // position; false when the entry names a bone no model has.
  bool PlaceTimedEffect(const void* entry, int* model, int* bone, Float4* position);
  // Placed entry j whose start frame was passed.
  void StartPlacedEffect(int32_t j, const void* entry);
  // The motion set whose timelines hold the current one (its cue tables
  // name the timeline's sounds and voices).
  const MotionSet* TimelineOwnerSet() const;
  // One cue of sound entry i: a cue set's for the ground under the
  // character when the entry names any, else one of its cue names; false
  // when none resolves.
  bool PickTimedSound(const CueTables& tables, int32_t i, const CueNameEntry** picked, int32_t* cue);

  // The old attack's due workers of this frame, run once by StartAttack
  // when asked before the new attack's data replaces it.
  void RunAttackWorkers();
  // Steps 4 to 23 of the step: the step of an appeared character.
  void RunMainStep();
  // The step time of this frame from the hit-stop and the time scales.
  void UpdateStepTime();
  // The decaying knock-back and push added to the step's push.
  void DecayVelocity(Float4& velocity, float damping);
  // This step's displacement, released carrier and wobble applied.
  Float4 StepDisplacement();
  // Whether the current timeline hides the character at fMotionFrame;
  // false without hide windows.
  bool HasHideWindows() const;
  bool InHideWindow() const;
  // Every bone of a switch model shown, or only "ido".
  void ShowBonesOf(int entry, bool all);
  // Zeroes every member from bAppeared to pCatAsset that is plain data.
  void ClearOwnMembers();
  // The members Reset zeroes: identity through the link slots, then the
  // data blocks.
  void ClearStateMembers();
  void ClearDataBlocks();
  // The handles the motion timelines and statuses hold, stopped (at once
  // first with now) and forgotten.
  void StopHeldEffects(bool now);
  void ClearBuildUpAndStatus();
  void ResetFadeRecords();
  // The motion of the running attack: the last entry of its motion list
  // whose gate and conditions hold gives the id, the loop flag and, where
  // the entry sets them, words 9..13 of the new motion entry.
  void ResolveAttackMotion(int32_t* entry, int* id, bool* loop);
  // The timeline's root offset and start offsets applied to the new
  // motion's start.
  void ApplyStartOffsets(const TimelineRecord& timeline);
  // A part model of the motion set shown by its visibility bit, or as at
  // the start for a step without a motion entry.
  void ShowMotionPart(int model, bool has_entry, bool shown);

  // An attack-data entry's gate (against no other character) and its two
  // conditions hold.
  bool AttackEntryHolds(const void* entry);
  // The running data's attack windows that have an object place.
  int CountAttackWindows() const;
  // A hit's life from the current frame to its end, in body-motion time,
  // stretched by the slower speed sections inside it; at least 1.
  float AttackLifeTime(float end, float current);
  // The bone of a hash in *model, else in the first part model that has it
  // (then *model is that part); -1 when none has it.
  int FindAttackBone(int* model, uint32_t hash);
  // The last entry of a pair's range [first, last] that holds; null when
  // either bound is negative or none holds.
  const void* LastHoldingEntry(int pair, int32_t first, int32_t last);

  // ------------------------------------------------ the action machine
  // The per-frame rules of UpdateAction. Those that may start an action
  // themselves answer false when they did (the frame's rule is over) and
  // leave the next step of the running action in *next otherwise.
  // Dead and not ignoring slow motion: the defeat starts (true).
  bool RunDefeatCheck();
  // Airborne for more than 5 units without a knock-back: the fall starts.
  bool RunFallCheck();
  bool RunRunRule(bool ended, int* next);
  bool RunJumpRule(bool ended, int* next);
  void RunAttackRule(bool ended);
  bool RunDamageRule(bool ended, int* next);
  bool RunDefeatRule(bool ended, int* next);
  bool RunLinkSpecialRule(bool ended, int* next);
  // 200 units to the character's left, where the link partner stands.
  Float4 LinkSidePoint() const;
  // Every attack window of the running data has ended by the step time.
  bool LinkWindowsDone() const;
};

// The whole 72-byte records a part entry ("CHARA_ACC", "COS_ACC",
// "WEAPON_PARAM") holds: its declared count, cut to the records inside it
// (0 for a null entry, a short head or a count of 0 or below).
int32_t CountPartRecords(const uint8_t* entry, int32_t size);

// Compare mode 0: value equals x; 1: value differs from x; any other mode
// passes.
bool CompareGateValue(int32_t mode, int32_t value, int32_t x);

// 0 for a power of 0 or less; else (power - defence), doubled when
// critical, at least 1, times a random 0.9..1.1 of the program's
// generator, at least 1.
float ComputeDamage(float power, float defence, bool critical);
// True when the rate is at least a unit random of the program's generator.
bool RollChance(float rate);

// The hit points of a character; dead means 0 or below.
float GetCharacterLife(const CCharacter* character);
bool IsCharacterDead(const CCharacter* character);

// The attack pool's hit callback: the owner's OnAttackLanded when the owner
// is a character, then the projectile pool's hit count in every case.
void CharacterHitCallback(CCast* owner, CCharacter* hit, CAtkObj* attack);

// The table the program registers with SetCharacterHooks.
const CharacterHooks* CharaCharacterHooks();
