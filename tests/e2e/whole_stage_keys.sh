# shellcheck shell=bash
# The play of the test data's stage that whole_stage_e2e.sh runs and
# fixed_step_e2e.sh runs again: the keys a player presses from the title to
# the result, and the frames dumped along the way. The run is on the fixed
# step, so each key lands at its own frame on any machine; each one is
# pressed at the first frame it takes effect (the attack once the frame of
# play the checks read is dumped), so that the play has no idle stretch.
# The boot skips the logos (they are not this play's subject): the
# title starts at frame 94, the stage loads from 124.
# The program ends itself 95 frames after the stage ends (at frame 779);
# the limit a little past that only ends a run whose stage never ends.
whole_stage_frames=810
whole_stage_options=(--fixed-step --skip-logo --trace-stage --stage 0 --frames "$whole_stage_frames")

# whole_stage_folder: the test data folder in $work, and the settings file
# naming it in the current folder.
whole_stage_folder() {
  "$make_test_data" "$work/data" >/dev/null || fail "make_test_data failed"
  printf '[database]\npath=%s/data\n' "$work" >ApplicationConfig.ini
}

# whole_stage_keys: fills keys with the --inject-key options, each a tap of
# three frames.
whole_stage_keys() {
  local f
  keys=()
  # Decide: at 158 it ends the loading screen (earlier taps are ignored;
  # the stage starts at 180), at 182 it cuts the intro short (play begins
  # at 257).
  # The attack (the pad's button A) at 353, once the gauge panel has faded
  # in (the frame of play dumped at 352): it hits en01 at 356 and defeats
  # it at once; the hit has to come after the fade, for the frames after
  # it to show the gauge panel's digits.
  # Decide through the result's prompts once the result shows (599), each
  # at the first frame its prompt takes it (a tap before the result would
  # cut the clear's pose short): at 629 the statistics go, at 646 the
  # experience stops rolling up, at 650 the result closes (at 682).
  for f in 158:K 182:K 353:I 629:K 646:K 650:K; do
    keys+=(--inject-key "${f%:*}:${f#*:}:down" --inject-key "$((${f%:*} + 3)):${f#*:}:up")
  done
}

# whole_stage_dumps FOLDER: fills dumps with the --dump-frame options, frame
# F into FOLDER/wF.png, for each frame of the sample.
whole_stage_dumps() {
  local f
  dumps=()
  for f in $whole_stage_sample; do dumps+=(--dump-frame "$f" "$1/w$f.png"); done
}

# whole_stage_sample: the frames that whole_stage_e2e.sh looks into (the
# first frame of play that shows the gauge panel, 352; the one before the
# hit, 355, and the three after it, 357 to 359; the first that shows the
# result's window, 629) and a few more of each part of the play (the intro,
# the hit, the clear, its scene,
# the result's second window and its leaving), for the runs that compare
# frames rather than look into them.
whole_stage_sample="200 230 250 352 355 356 357 358 359 360 385 450 543 575 629 640 660"
