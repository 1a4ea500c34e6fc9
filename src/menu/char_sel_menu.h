#pragma once
// The shared character select, as far as the tower and versus flows use
// it: loaded and bound with their menus, its 3D models advanced once a
// frame, released when the menu closes. Not built yet beyond its form
// bytes and its value word: the other operations do nothing.
//
// The flows drive it through FlowCharSel (game/flow_menus.h). One object
// for the whole run, built by Construct and destroyed by Destroy; its
// address never changes.
//
// Threads: main thread.
#include <cstdint>

#include "game/flow_menus.h"

class CMenuCharSel : public FlowCharSel {
 public:
  // The grid's positions, rows of five: positions 0..3 show characters
  // 0..3, position 4 character 8, positions 5..8 characters 4..7 and
  // position 9 character 9.
  static constexpr int kPositions = 10;

  static void Construct();
  static void Destroy();

  // Clears its state.
  void Init() override;
  // Starts loading its package.
  void Load() override;
  // Binds its layout rows once the package has arrived.
  void Bind() override;
  void Release() override;
  // Advances its 3D models by the time step.
  void AdvanceModels(float dt) override;

  // The second-form flag the player set at a grid position; a position
  // outside 0..9 is ignored.
  void SetPositionForm(int position, uint8_t form);
  // The form byte of the character's position (ids 0..9); 1 for any other
  // id.
  uint8_t GetCharacterFlagByPosition(int character) const;
  // The value word the select's start takes as its second argument (tower
  // mode: the floor a character must have reached).
  void SetValue(int value) { value_ = value; }
  int GetValue() const { return value_; }

 private:
  uint8_t forms_[kPositions] = {};
  int32_t value_ = 0;
};

CMenuCharSel* GetCharSelMenu();
