#!/bin/sh
# Placeholder until the Win32 layer lands: reports a skip.
echo "Win32 command tests are not wired yet"; exit 77
