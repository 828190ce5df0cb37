# Bash completion of orxscan(1): the commands, each command's options and
# the values that an option takes where they are known (formats, report
# formats, suites, registry roots, directories and files). Installed as
# share/bash-completion/completions/orxscan, where bash-completion loads it
# when orxscan is first completed; it needs nothing of bash-completion.

# The candidates that start with the current word, taken as they stand (no
# expansion of the word list, so blanks and backslashes stay).
_orxscan_words() {  # _orxscan_words <current word> <candidates...>: fills COMPREPLY
  local cur=$1 candidate
  shift
  COMPREPLY=()
  for candidate in "$@"; do
    [[ $candidate == "$cur"* ]] && COMPREPLY+=("$candidate")
  done
}

_orxscan() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The command is the first word that is no option; "--" ends the options.
  local command="" action="" ended=0 i word
  local -a arguments=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((ended == 0)) && [[ $word == -- ]]; then
      ended=1
    elif ((ended == 0)) && [[ $word == -* ]]; then
      :
    elif [[ -z $command ]]; then
      command=$word
    else
      arguments+=("$word")
    fi
  done
  if [[ $command == reg && ${#arguments[@]} -gt 0 ]]; then
    action=${arguments[0]}
  fi

  if [[ -z $command ]]; then
    if ((ended == 0)) && [[ $cur == -* ]]; then
      _orxscan_words "$cur" -h --help --version --
    else
      _orxscan_words "$cur" classes host simulate selftest reg
    fi
    return 0
  fi

  case $command in
    classes | host)
      ((ended == 0)) && _orxscan_words "$cur" --help
      ;;
    simulate)
      case $prev in
        --out)
          mapfile -t COMPREPLY < <(compgen -d -- "$cur")
          return 0
          ;;
        --formats)
          # A comma list: complete its last item, keeping the ones before.
          local done_items=${cur%"${cur##*,}"} last=${cur##*,}
          local -a formats=()
          local f
          for f in ply e57 ptx png tables; do
            [[ ,$done_items, == *,"$f",* ]] || formats+=("$done_items$f")
          done
          _orxscan_words "$done_items$last" "${formats[@]}"
          compopt -o nospace 2>/dev/null
          return 0
          ;;
        --lines | --subsample | --slots | --seed)
          return 0  # a number
          ;;
      esac
      ((ended == 0)) && _orxscan_words "$cur" --lines --subsample --slots --seed --out --formats --no-progress --help
      ;;
    selftest)
      case $prev in
        --suite)
          _orxscan_words "$cur" "All Tests" PostBuildTestSuite GeneralTestSuite FittingTestSuite SpatialTestSuite \
            LimitedTestSuite
          # A name with a blank goes back quoted.
          local k
          for k in "${!COMPREPLY[@]}"; do COMPREPLY[k]=$(printf '%q' "${COMPREPLY[k]}"); done
          return 0
          ;;
        --format)
          _orxscan_words "$cur" text/plain text/xml
          return 0
          ;;
        --out)
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          return 0
          ;;
      esac
      ((ended == 0)) && _orxscan_words "$cur" --suite --format --out --help
      ;;
    reg)
      if [[ -z $action ]]; then
        if ((ended == 0)) && [[ $cur == -* ]]; then
          _orxscan_words "$cur" --help
        else
          _orxscan_words "$cur" list get set delete
        fi
      elif ((${#arguments[@]} == 1)); then
        # The key starts with its root.
        _orxscan_words "$cur" "HKEY_CURRENT_USER\\" "HKEY_LOCAL_MACHINE\\" "HKEY_CLASSES_ROOT\\" "HKEY_USERS\\" \
          "HKCU\\" "HKLM\\" "HKCR\\" "HKU\\"
        local k
        for k in "${!COMPREPLY[@]}"; do COMPREPLY[k]=$(printf '%q' "${COMPREPLY[k]}"); done
        compopt -o nospace 2>/dev/null
      elif [[ $action == set && ${#arguments[@]} -eq 3 && $prev != --number ]] && ((ended == 0)); then
        _orxscan_words "$cur" --number
      elif ((ended == 0)) && [[ $cur == -* ]]; then
        _orxscan_words "$cur" --help
      fi
      ;;
  esac
  return 0
}

complete -F _orxscan orxscan
