# Sourced by run.sh once qbnode runs (uses its $bin and $run): starts the stand-in shortening
# service "shortlink" on loopback, which also serves the QR images that the meeting module
# exports, and on the first run points the bulk SMS module at it in its settings file
# <build>/bin/Outreach.ini. An Outreach.ini that exists is left as it is.
# ROLLCALL_SHORTLINK_PORT: its port (default 5890); ROLLCALL_PHOTO_DIR: the folder it serves
# under /lakeside/ (default ~/wximage, where the meeting module exports the QR images).
shortlink_port=${ROLLCALL_SHORTLINK_PORT:-5890}
if [ ! -f "$bin/Outreach.ini" ]; then
  printf '[Outreach]\nPhotoServer=http://127.0.0.1:%s\nShortLinkService=http://127.0.0.1:%s\n' \
    "$shortlink_port" "$shortlink_port" > "$bin/Outreach.ini"
fi
: > "$run/shortlink.out"
"$bin/shortlink" --port "$shortlink_port" --photos "${ROLLCALL_PHOTO_DIR:-$HOME/wximage}" \
  --store "$run/shortlinks.txt" --exit-with $$ > "$run/shortlink.out" 2> "$run/shortlink.log" &
for _ in $(seq 1 50); do
  grep -q ready "$run/shortlink.out" && break
  sleep 0.1
done
if grep -q ready "$run/shortlink.out"; then
  cat "$run/shortlink.out"
else
  echo "The stand-in shortening service did not start (see $run/shortlink.log); per-attendee SMS will fail." >&2
fi
