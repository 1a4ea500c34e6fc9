# shellcheck shell=bash
# The play of the test data's stage that whole_stage_e2e.sh runs and
# fixed_step_e2e.sh runs again: the keys a player presses from the title to
# the result, and the frames dumped along the way.
whole_stage_frames=4000

# whole_stage_folder: the test data folder in $work, and the settings file
# naming it in the current folder.
whole_stage_folder() {
  "$make_test_data" "$work/data" >/dev/null || fail "make_test_data failed"
  printf '[database]\npath=%s/data\n' "$work" >ApplicationConfig.ini
}

# whole_stage_keys: fills keys with the --inject-key options.
whole_stage_keys() {
  local f
  keys=()
  # Decide every 40 frames through the loading screen and the intro.
  for f in $(seq 150 40 1450); do keys+=(--inject-key "$f:K:down" --inject-key "$((f + 3)):K:up"); done
  # The attack (the pad's button A) a few times once play has begun.
  for f in $(seq 1500 20 1700); do keys+=(--inject-key "$f:I:down" --inject-key "$((f + 3)):I:up"); done
  # Decide through the result's prompts, once the clear's pose is over (a
  # tap in it would cut it short).
  for f in $(seq 2000 30 3900); do keys+=(--inject-key "$f:K:down" --inject-key "$((f + 3)):K:up"); done
}

# whole_stage_dumps FOLDER: fills dumps with the --dump-frame options, frame
# F into FOLDER/wF.png: up to the first decide tap of the result (the
# program ends with the stage, and a frame it never reaches fails the run),
# with every frame while the attacks begin, since the hit's number shows
# only briefly.
whole_stage_dumps() {
  local f
  dumps=()
  for f in 420 440 460 480 500 $(seq 600 10 1490) $(seq 1500 1 1515) $(seq 1520 10 1990); do
    dumps+=(--dump-frame "$f" "$1/w$f.png")
  done
}

# whole_stage_sample: a few of those frames of each part of the play (the
# intro, play, the hit and the frames after it, the clear, the result), for
# runs that compare frames rather than look into them.
whole_stage_sample="420 440 460 480 500 600 700 800 900 1000 1200 1400 1490 $(seq 1500 1 1507)
  1530 1600 1690 1720 1750 1800 1900 1990"
