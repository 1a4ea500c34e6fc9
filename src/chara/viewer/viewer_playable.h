#pragma once
// CViewerPlayable2: the figure of the set-up menu's character view. A
// playable character that may carry a second playable character, its
// partner: the second forms of characters 8 and 9 show as the viewer
// character (from the normal form's files) with the partner (from the
// second form's files) posed by it, drawing only its weapon entry and its
// costume over it. Every other form is the viewer character alone.
//
// The viewer character has no gauge rules, does not turn and does not
// fall; the partner is never stepped itself: it follows the viewer
// character's body and hair poses, and takes its post-update, its actions
// and its draws from it.
//
// Ownership: the viewer owns its partner and the facial controller it
// lends the shown character; the packages belong to the resource store.
// Threads: the menu's update thread, except DrawModels (the draw thread).
#include <cstdint>

#include "chara/data/chara_resources.h"
#include "chara/data/chara_tables.h"
#include "chara/facial_controller.h"
#include "chara/playable/playable_character.h"

class CCamera;

class CViewerPlayable2 : public CPlayableCharacter {
 public:
  // Requests, builds, index and flags 0; every reference null.
  CViewerPlayable2();
  // The partner goes with the viewer, as a member.
  ~CViewerPlayable2() override;

  // ------------------------------------------- CCharacter overrides
  // Also the partner's; both take cast kind 0, and no second form is
  // shown.
  void Reset() override;
  // Also the partner's.
  void Release() override;
  // The partner's skeleton (posed by the viewer's models) when paired,
  // then the step (Step), the motions and the skeleton.
  void Update(float dt) override;
  // Keeps the motion frame the body's current one.
  void UpdateMotion(float dt) override;
  // The partner's first when paired.
  void PostUpdate() override;
  // The viewer's models (its weapons only when unpaired), then, when
  // paired, the partner's weapon and costume over them; once more as the
  // outline pass when the second-pass flag is set, though head and hair
  // never take the outline.
  void DrawModels(const Matrix44& view, const Matrix44& projection) override;
  // The partner starts the same action when paired.
  void StartAction(int action, int step, CameraManager* camera, int attack_kind, bool keep_frame) override;
  // No gauge rules, no turning and no gravity.
  void UpdateGauges() override {}
  void UpdateTurn() override {}
  void ApplyGravity() override {}

  // ------------------------------------------------ the viewer's calls
  // Character index 0..9 and the build of its normal or second form; the
  // form's request gets the character id, kind 1 and the build's file keys.
  void SetBuild(int index, const CharacterBuild& build, bool second);
  // Binds the files of the form to show through the resource store.
  void BindFiles(bool second_form);
  // Loads the figure (and the partner) into the work buffer of `size`
  // bytes. False when the two loads do not fit it or a record does not
  // read: the figure is then released and shows nothing.
  bool Build(uint8_t* buffer, int32_t size);
  // Gauges, models' camera and Appear of the shown character and the
  // partner.
  void Present(CCamera* camera);

  // ------------------------------------------------------- members
  CPlayableCharacter partner;
  FacialController facial;
  CharaResourceRequest normalRequest;
  CharaResourceRequest secondRequest;
  CharacterBuild normalBuild;
  CharacterBuild secondBuild;
  CViewerPlayable2* pShown;
  int32_t iCharaIndex;
  uint8_t bSecondForm;
  uint8_t bPaired;
  uint8_t bUseSecondBuild;

 private:
  // One draw of the models (outline 0: normal, 1: the outline pass).
  void ModelPass(const Matrix44& view, const Matrix44& projection, bool outline);
  void PartnerPass(const Matrix44& view, const Matrix44& projection, bool outline);
};
