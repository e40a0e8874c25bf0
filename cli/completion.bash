# Bash completion for sysprops: commands, options anywhere before "--", and the names that
# EVENT, ACTION and set-launched's flag take. Source it, or install it as
# <datadir>/bash-completion/completions/sysprops.

_sysprops() {
    # written from wire/command_catalogue.py: completion-commands
    local commands="status help get-windows-lockdown-mode get-registration-state get-starting-point
        get-sleep-state get-version is-copied has-been-in-s-mode is-launched get-subscriptions
        is-package-installed is-key-skipped set-key launch launch-using-parameter set-launched
        send-package-catalog-event"
    # end of completion-commands
    local options="--async --json --help --version --"
    local current="${COMP_WORDS[COMP_CWORD]}"
    local command="" position=0 after_dashes=0 i word

    # The command and how many of its arguments come before the word being completed.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word="${COMP_WORDS[i]}"
        if ((after_dashes == 0)) && [[ "$word" == "--" ]]; then
            after_dashes=1
        elif ((after_dashes == 0)) && [[ "$word" == -* && "$word" != -[0-9]* ]]; then
            continue
        elif [[ -z "$command" ]]; then
            command="$word"
        else
            ((position++))
        fi
    done

    COMPREPLY=()
    if ((after_dashes == 0)) && [[ "$current" == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$current"))
        return 0
    fi
    local choices=""
    case "$command" in
        "") choices="$commands" ;;
        help) ((position == 0)) && choices="$commands" ;;
        # written from wire/command_catalogue.py: completion-arguments
        set-launched) ((position == 0)) && choices="true false" ;;
        send-package-catalog-event)
            case $position in
                0) choices="installing installed updating updated uninstalling uninstalled" ;;
                1) choices="none launch register notify" ;;
                3) compopt -o default 2>/dev/null; return 0 ;;  # PATH: file names
            esac
            ;;
        # end of completion-arguments
    esac
    COMPREPLY=($(compgen -W "$choices" -- "$current"))
    return 0
}

complete -F _sysprops sysprops
