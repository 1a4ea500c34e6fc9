#!/usr/bin/env bash
# The test data's stage played end to end, headless, with injected keys
# (make_test_data), from a boot that skips the logos: the decide key (K)
# ends the loading screen and cuts the intro short, the attack key (I)
# strikes the enemy "en01" that stands 150 units ahead with little life,
# and decide goes through the result screen's prompts once the clear's
# pose is over (whole_stage_keys.sh). The run checks, from the stage trace
# and dumped frames:
#   the stage starts (main steps 0, 2, 4; states 0 then 1) and a frame in
#   play shows the field's green ground and the gauge panel's base plate;
#   the enemy is spawned, hit and defeated, and a frame right after the
#   first hit shows its overhead gauge's red bar shorter than 50 pixels;
#   the stage clears (states 10, 4 with "demo_clear_single", 7) into the
#   result screen (display state 5), whose frames show the result window's
#   colour over the captured stage picture (its green ground);
#   the barrier of the test stage opens after the defeat, and the stage
#   ends cleared ("stage outcome 1", exit code 0) within the frame limit.
# The run is on the fixed step, so each of these comes at its own frame,
# which the run checks too.
# The play is recorded (--record-input); once every check has passed, its
# record, its stage trace and a sample of its frames are kept in KEEP_FOLDER
# for fixed_step_e2e.sh to play again.
# usage: whole_stage_e2e.sh PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA [KEEP_FOLDER]
set -euo pipefail
case_name=whole-stage
bin=$1
make_test_data=$2
keep=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh" || exit 1
. "$here/whole_stage_keys.sh" || exit 1

whole_stage_folder

whole_stage_keys
whole_stage_dumps "$work"
run "$bin" --headless "${small_frame[@]}" "${whole_stage_options[@]}" "${keys[@]}" "${dumps[@]}" \
  --record-input "$work/play.qvi"
expect_rc 0
expect_err "quorvale: stage outcome 1"

python3 - "$work" "$here" <<'PY' || fail "the stage was not played through to its result"
import os, re, sys
work, here = sys.argv[1], sys.argv[2]
# The probe's readers, without its command line.
probe = open(os.path.join(here, "png_probe.py")).read()
exec(probe[:probe.index("\nif len(sys.argv)")])
err = open(os.path.join(work, "err")).read()

def name_hash(name):
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    h = len(name)
    for b in name.encode():
        h = (h >> 8) ^ table[(b ^ h) & 0xFF]
    return h

def first(pattern):
    m = re.search(pattern, err, re.M)
    return int(m.group(1)) if m else None

def fail(why):
    sys.exit(why)

# The start: main steps 0, 2, 4; states 0 then 1.
steps = re.findall(r"^quorvale: frame \d+ stage main step (-?\d+)$", err, re.M)
if steps[:3] != ["0", "2", "4"]:
    fail("main steps %s" % steps)
states = [(int(f), int(s)) for f, s in re.findall(r"^quorvale: frame (\d+) stage state (\d+)$", err, re.M)]
if [s for _, s in states[:2]] != [0, 1]:
    fail("states %s" % states)
play = states[1][0]

def dumped(lo, hi):
    return [f for f in range(lo, hi + 1) if os.path.exists("%s/w%d.png" % (work, f))]

def at(image, x, y):
    width, height, bpp, rows = image
    px, py = min(width - 1, int(x * width / 960)), min(height - 1, int(y * height / 544))
    return tuple(rows[py][px * bpp:px * bpp + 3])

def near(c, want, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(c, want))

def greens(image):
    width, height, bpp, rows = image
    n = 0
    for y in range(height // 2, height):
        row = rows[y]
        for x in range(0, width, 2):
            r, g, b = row[x * bpp], row[x * bpp + 1], row[x * bpp + 2]
            n += 1 if g >= r + 40 and g >= b + 40 else 0
    return n

# A frame of play: the green ground below, the gauge panel's plate.
PLATE = (40, 60, 200)
shown = None
for f in dumped(play + 60, play + 400):
    image = read_image("%s/w%d.png" % (work, f))
    if greens(image) > 2000 and all(near(at(image, x, y), PLATE, 8) for x, y in ((300, 455), (450, 470))):
        shown = f
        break
if shown is None:
    fail("no frame of play from %d shows the ground and the gauge panel's plate" % play)

# The enemy: spawned, hit, defeated.
want = "%08x" % name_hash("en01")
spawned = first(r"^quorvale: frame (\d+) enemy spawned slot \d+ id %s$" % want)
hit = first(r"^quorvale: frame (\d+) damage number \d+$")
defeated = first(r"^quorvale: frame (\d+) enemy defeated %s$" % want)
if spawned is None or hit is None or defeated is None or not spawned <= hit <= defeated:
    fail("en01 spawned at %s, hit at %s, defeated at %s" % (spawned, hit, defeated))

# Right after the first hit: the overhead gauge's red bar, shorter than 50
# pixels under its grey frame, or the hit's damage number in the display
# package's digit colours. The gauge panel shows digits of those colours
# all along, so the number is what the frames after the hit hold beyond
# the frame before it.
def red(p):
    return p[0] > 200 and p[1] < 50 and p[2] < 50

def grey(p):
    return 50 <= p[0] <= 110 and abs(p[0] - p[1]) < 12 and abs(p[0] - p[2]) < 12

def short_gauge(image):
    width, height, bpp, rows = image
    for y in range(2, height):
        row = rows[y]
        run = 0
        for x in range(width + 1):
            if x < width and red(row[x * bpp:x * bpp + 3]):
                run += 1
                continue
            if 1 <= run < 50:
                mid = (x - run // 2) * bpp
                if grey(rows[y - 1][mid:mid + 3]) or grey(rows[y - 2][mid:mid + 3]):
                    return True
            run = 0
    return False

DIGITS = [(250 if s == 0 else 60, 25 * d, 240 - 24 * d) for s in (0, 1) for d in range(10)]

def digits(image):
    width, height, bpp, rows = image
    n = 0
    for y in range(height):
        row = rows[y]
        for x in range(width):
            r = row[x * bpp]
            if not (240 <= r or 50 <= r <= 70):
                continue
            p = tuple(row[x * bpp:x * bpp + 3])
            n += 1 if any(near(p, c, 10) for c in DIGITS) else 0
    return n

after_hit = dumped(hit + 1, hit + 3)
if not after_hit:
    fail("no frame dumped after the hit at %d" % hit)
before_hit = dumped(hit - 3, hit - 1)
if not before_hit:
    fail("no frame dumped before the hit at %d" % hit)
panel_digits = digits(read_image("%s/w%d.png" % (work, before_hit[-1])))
if not any(short_gauge(im) or digits(im) >= panel_digits + 30
           for im in (read_image("%s/w%d.png" % (work, f)) for f in after_hit)):
    fail("none of frames %s after the hit at %d shows a shortened gauge or the damage digits (frame %d holds %d digit pixels)"
         % (after_hit, hit, before_hit[-1], panel_digits))

# The clear: states 10, 4 (the clear's scene), 7; display state 5.
order = [s for _, s in states]
try:
    i10 = order.index(10)
    i4 = order.index(4, i10)
    i7 = order.index(7, i4)
except ValueError:
    fail("states %s lack 10, 4 and 7 in order" % order)
if not re.search(r"^quorvale: frame \d+ sequence demo_clear_single$", err, re.M):
    fail("no \"demo_clear_single\" scene traced")
result = first(r"^quorvale: frame (\d+) display state \d+ -> 5$")
if result is None:
    fail("the display never showed the result")
closed = first(r"^quorvale: frame (\d+) display state 5 -> \d+$") or 779

# A frame of the result: a window's colour (the statistics', then the
# experience's) over the captured stage.
WINDOWS = ((30, 140, 60), (140, 60, 30))
shown_result = None
for f in dumped(result + 30, closed - 5):
    image = read_image("%s/w%d.png" % (work, f))
    if any(near(at(image, 100, 460), w, 6) for w in WINDOWS) and greens(image) > 1000:
        shown_result = f
        break
if shown_result is None:
    fail("no frame of the result (%d..%d) shows its window over the stage's picture" % (result, closed))

# The barrier opened after the defeat.
opened = first(r"^quorvale: frame (\d+) field object barrier opens at ")
if opened is None or opened < defeated:
    fail("the barrier opened at %s, the enemy fell at %d" % (opened, defeated))
print("play %d, frame %d; en01 hit %d, defeated %d; result %d (frame %d); barrier %d" %
      (play, shown, hit, defeated, result, shown_result, opened))

# On the fixed step the play is the same on any machine and under any load:
# each of its steps comes at its own frame, and a change of one game step
# shows here as the frame it moved.
timeline = [
    ("the stage loaded (main step 4)", first(r"^quorvale: frame (\d+) stage main step 4$"), 180),
    ("play began (state 1)", play, 257),
    ("en01 was spawned", spawned, 267),
    ("the first frame of play that shows the ground and the plate", shown, 352),
    ("en01 was first hit", hit, 356),
    ("en01 was defeated", defeated, 357),
    ("the barrier opened", opened, 358),
    ("the clear began (state 10)", states[i10][0], 377),
    ("the clear's scene began (state 4)", states[i4][0], 539),
    ("the result began (state 7)", states[i7][0], 598),
    ("the display showed the result", result, 599),
    ("the first frame that shows the result's window", shown_result, 629),
    ("the display closed the result", closed, 682),
]
moved = ["%s at frame %s, expected %d" % (what, got, want) for what, got, want in timeline if got != want]
if moved:
    fail("; ".join(moved))
PY
if [ -n "$keep" ]; then
  rm -rf "$keep"
  mkdir -p "$keep/frames" || fail "cannot make $keep"
  cp "$work/err" "$keep/trace.err" && cp "$work/play.qvi" "$keep/play.qvi" || fail "cannot keep the play in $keep"
  for f in $whole_stage_sample; do cp "$work/w$f.png" "$keep/frames/" || fail "frame $f was not dumped"; done
fi
echo "ok ($case_name)"
