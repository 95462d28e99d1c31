# bash completion for labels(1); bash-completion loads it for the command.

_labels() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    --list)
      _filedir
      return
      ;;
    --codepage)
      COMPREPLY=($(compgen -W '437 850 858 852 866' -- "$cur"))
      return
      ;;
    --across)
      COMPREPLY=($(compgen -W '1 2 3 4' -- "$cur"))
      return
      ;;
    --pitch)
      COMPREPLY=($(compgen -W '6 9' -- "$cur"))
      return
      ;;
    --blanks | --copies | --skip | --width | --margin)
      return # a number
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    # The options as --help lists them, so that new ones come along.
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
  fi
} && complete -F _labels labels
