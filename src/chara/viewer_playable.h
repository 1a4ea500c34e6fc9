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

#include "chara/chara_resources.h"
#include "chara/chara_tables.h"
#include "chara/facial_controller.h"
#include "chara/playable_character.h"

class CCamera;

class CViewerPlayable2 : public CPlayableCharacter {
 public:
  // Requests, builds, index and flags 0; every reference null.
  CViewerPlayable2();
  ~CViewerPlayable2() override;  // 0

  // ------------------------------------------- CCharacter overrides
  void Reset() override;                                                       // 1
  void Release() override;                                                     // 2
  void Update(float dt) override;                                              // 3 Step
  void UpdateMotion(float dt) override;                                        // 4
  void PostUpdate() override;                                                  // 8
  void DrawModels(const Matrix44& view, const Matrix44& projection) override;  // 46
  void StartAction(int action, int step, CameraManager* camera, int attack_kind,
                   bool keep_frame) override;  // 136
  void UpdateGauges() override {}              // 150
  void UpdateTurn() override {}                // 151
  void ApplyGravity() override {}              // 159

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
