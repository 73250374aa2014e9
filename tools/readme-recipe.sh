#!/bin/sh
# Prints the code block that follows the line "<!-- recipe: NAME -->" in the
# README, without its fences, so that the tests and tools run the recipes
# exactly as the README shows them.
# Usage: tools/readme-recipe.sh NAME [README]
set -eu
name=$1
readme=${2:-$(dirname "$0")/../README.md}
awk -v marker="<!-- recipe: $name -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (fences++) exit; next }
    found && fences { print }
    END { if (!found) { print "no recipe " marker > "/dev/stderr"; exit 1 } }
' "$readme"
