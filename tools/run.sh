#!/usr/bin/env bash
# `make run`: the built programs are in build/release.
set -euo pipefail
echo "Built. Programs are in build/release; the window and the batch command are still to come."
