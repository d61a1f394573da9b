#!/usr/bin/env python3
# Placeholder until the clip generator lands: makes the folder only.
import sys
from pathlib import Path
Path(sys.argv[2]).mkdir(parents=True, exist_ok=True)
