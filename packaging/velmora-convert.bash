# bash completion for velmora-convert                      -*- shell-script -*-

_velmora_convert()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -o | --output | --files-from)
            _filedir
            return
            ;;
        --background)
            COMPREPLY=($(compgen -W 'white black' -- "$cur"))
            return
            ;;
        --subsampling)
            COMPREPLY=($(compgen -W 'auto 444 422 420' -- "$cur"))
            return
            ;;
        -q | --quality | -s | --smoothing | -j | --jobs | --max-pixels | --width | \
            --height | --target-size | --suffix | --min-saving | --max-input-size)
            # A number of the user's choosing: nothing sensible to offer.
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-q --quality -s --smoothing -g --grayscale
            --subsampling --progressive --fast
            --no-optimise -o --output -j --jobs -f --force --background --salvage
            --max-pixels --max-input-size --width --height --target-size --min-saving --allow-larger --lossless --in-place
            --suffix -r --recursive -L --follow -x --one-file-system --files-from -0 --null --update --no-keep-date
            --keep-metadata --keep-gps -n --dry-run --quiet -v --verbose --json
            -h --help --version' \
            -- "$cur"))
        return
    fi

    # Folders are offered too: -r walks them.
    _filedir '@(jp?(e)g|jpe|jfif|bmp|dib|tif?(f)|png|pcx|pcd|hei[cf]|avif|webp|gif)'
} &&
    complete -F _velmora_convert velmora-convert

# ex: filetype=sh
