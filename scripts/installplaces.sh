# SPDX-License-Identifier: GPL-3.0-or-later
# Where scripts/install.sh puts things and scripts/uninstall.sh looks for
# them; sourced by both.

# choose_places SCOPE PREFIX VST3_DIR PRESET_DIR LV2_DIR: sets scope (user or
# system; empty chooses by who runs it), prefix, vst3_dir, preset_dir (the
# VST 3 preset folder that holds <vendor>/<plug-in>/), lv2_dir, data_dir and
# manifest.
choose_places() {
  scope=$1
  prefix=$2
  vst3_dir=$3
  preset_dir=${4:-}
  lv2_dir=${5:-}
  if [ -z "$scope" ]; then
    if [ "$(id -u)" -eq 0 ]; then scope=system; else scope=user; fi
  fi
  # Where hosts look for presets: the user's, and the shared one next to
  # the system's bundles (/usr/local/share/vst3/presets, /usr/share/...).
  if [ "$scope" = user ]; then
    : "${HOME:?HOME is not set}"
    prefix=${prefix:-$HOME/.local}
    vst3_dir=${vst3_dir:-$HOME/.vst3}
    preset_dir=${preset_dir:-$HOME/.vst3/presets}
    lv2_dir=${lv2_dir:-$HOME/.lv2}
  else
    prefix=${prefix:-/usr/local}
    vst3_dir=${vst3_dir:-$prefix/lib/vst3}
    preset_dir=${preset_dir:-$prefix/share/vst3/presets}
    lv2_dir=${lv2_dir:-$prefix/lib/lv2}
  fi
  case $prefix$vst3_dir$preset_dir$lv2_dir in *..*) echo "no '..' in install folders, please" >&2; exit 2 ;; esac
  case $prefix in /*) ;; *) echo "--prefix needs an absolute folder" >&2; exit 2 ;; esac
  case $vst3_dir in /*) ;; *) echo "--vst3-dir needs an absolute folder" >&2; exit 2 ;; esac
  case $preset_dir in /*) ;; *) echo "--preset-dir needs an absolute folder" >&2; exit 2 ;; esac
  case $lv2_dir in /*) ;; *) echo "--lv2-dir needs an absolute folder" >&2; exit 2 ;; esac
  data_dir=$prefix/share/kaliro-plate
  manifest=$data_dir/install-manifest.txt
}
