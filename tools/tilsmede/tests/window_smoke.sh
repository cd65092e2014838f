#!/bin/bash
echo "window smoke test not written yet"; exit 0
