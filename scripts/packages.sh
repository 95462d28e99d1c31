# Debian packages the scripts need, and their installation. Sourced by
# run.sh (the build) and test.sh (the build and the tests); add a package
# to its line.
build_packages=(cmake g++ pkg-config libcups2-dev)
test_packages=(
  libgtest-dev libgmock-dev             # unit tests
  libvterm-dev tmux ncurses-term ncurses-bin locales  # terminals
  groff-base man-db dpkg-dev lintian    # manual page and package
  bash-completion                       # the completion script
  cups-daemon cups-client               # a private scheduler for the spooler printers
  xvfb xterm xdotool                    # the Alt keys in a real xterm
  clang libclang-rt-14-dev              # fuzzers
)

# Installs those of the packages named that are missing.
install_missing() {
  local pkg needed=() sudo=()
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || needed+=("$pkg")
  done
  ((${#needed[@]})) || return 0
  echo "Installing ${needed[*]} ..."
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${needed[@]}" >/dev/null
}
