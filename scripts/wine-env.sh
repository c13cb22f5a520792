# Sourced by test.sh and run.sh: the Wine prefix of a build, prepared once (wineboot) before
# anything runs in it, with a substitute for the caption's font family, which Linux does not have.
wine_prepare_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export VKD3D_CONFIG=virtual_heaps # see cmake/wine-run.sh.in
  export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
  if [ ! -f "$WINEPREFIX/.velosari-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    # The caption's family name is Japanese: a UTF-16 .reg file carries it whatever the shell's locale.
    local reg="$WINEPREFIX/font-substitute.reg"
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n"\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xaa\xe3\x82\xaa"="IPAGothic"\r\n' |
      { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
    wine regedit /S "$reg" >/dev/null 2>&1 || true
    wineserver -w
    touch "$WINEPREFIX/.velosari-ready"
  fi
}

# Starts a virtual X display of the given size on a free display number; sets XVFB_PID and DISPLAY.
xvfb_start() {
  local size=$1 fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local num
  read -r num <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$num"
}
