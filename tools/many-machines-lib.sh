# Shell functions for running the README's "Many machines" recipes over a
# test tree and checking what they made; sourced by
# tests/cli/many_machines_recipes_test.sh and tools/slurm-one-node.sh.
# plavenor-batch must be on PATH.

# make_photo_tree DIR: DIR/photos with 17 small JPEG sources in nested
# folders, one with a space in its name.
make_photo_tree() {
    local dir=$1 seed
    seed=$(mktemp -d)
    # A 2 x 2 24-bit BMP, made into the JPEG every source is a copy of.
    printf 'BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0' >"$seed/seed.bmp"
    printf '\x20\x40\xc0\x60\x80\x10\0\0\xf0\xe0\x30\x00\x90\x50\0\0' >>"$seed/seed.bmp"
    plavenor-batch -q --keep-size -o "$seed" "$seed/seed.bmp"
    mkdir -p "$dir/photos/2023/dec" "$dir/photos/2024"
    local name
    for name in a b c 2023/d 2023/e 2023/f 2023/g 2023/h 2023/dec/i 2023/dec/j 2023/dec/k 2023/dec/l 2024/m \
        2024/n 2024/o 2024/p "2024/q r"; do
        cp "$seed/seed.jpg" "$dir/photos/$name.jpg"
    done
    rm -r "$seed"
}

# check_one_output_per_source DIR OUTPUTS: OUTPUTS (below DIR) holds
# exactly one output for each source in DIR/photos, at the same path below
# it, and nothing else (a source made twice would add a " copy" name, a run
# cut short would leave a hidden temporary file). Prints the finding; false
# when it is not so.
check_one_output_per_source() {
    local dir=$1 outputs=$2 expected actual
    expected=$(cd "$dir/photos" && find . -type f | sort)
    actual=$(cd "$dir/$outputs" && find . -type f | sort)
    local sources made
    sources=$(printf '%s\n' "$expected" | wc -l)
    made=$(cd "$dir" && find "${outputs%%/*}" -type f | wc -l)
    if [ "$expected" = "$actual" ] && [ "$made" -eq "$sources" ]; then
        echo "$sources sources, $made outputs in $outputs: one output for each source, none made twice"
        return 0
    fi
    echo "$sources sources, $made outputs under ${outputs%%/*}; expected and made differ:"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
    return 1
}

# check_summaries DIR FILE...: the runs' summaries ("Converted X of Y files")
# in FILEs count Y sources together, the number in DIR/photos, and every
# run converted all of its own.
check_summaries() {
    local dir=$1 sources
    shift
    sources=$(find "$dir/photos" -type f | wc -l)
    cat "$@" | awk -v sources="$sources" '
        /^Converted [0-9]+ of [0-9]+ files/ { runs++; done += $2; total += $4; shares = shares " " $4 }
        END {
            printf "%d runs, shares of%s sources: %d of %d converted\n", runs, shares, done, total
            exit !(runs > 0 && total == sources && done == total)
        }'
}
