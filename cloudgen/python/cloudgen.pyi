# SPDX-License-Identifier: MIT
# Type stubs of the cloudgen extension module (cloudgen_module.cpp), installed
# beside it so that type checkers and editors know its calls.
from typing import Optional, Tuple

import numpy as np
import numpy.typing as npt

Colour = Tuple[int, int, int]

MIN_SIZE: int
MAX_SIZE: int
MAX_SCALE: float
MODE_DENSE_BANKS: int
MODE_BROKEN_PUFFS: int
MODE_SOFT_HAZE: int
RULES_1_1: int
RULES_CURRENT: int
INTERFACE_VERSION: int
__version__: str

def generate(size: int = 256, mode: int = 0, seed: int = 0, seamless: bool = False, scale: float = 8.0,
             colour: Optional[Colour] = None, color: Optional[Colour] = None, coverage: Optional[float] = None,
             sharpness: Optional[float] = None, straight: bool = False, rules: int = 2, cloud_scale: float = 1.0,
             detail: float = 1.0, shape_time: float = 0.0,
             out: Optional[npt.NDArray[np.uint8]] = None) -> npt.NDArray[np.uint8]: ...

def normal_map(size: int = 256, mode: int = 0, seed: int = 0, seamless: bool = False, scale: float = 8.0,
               colour: Optional[Colour] = None, color: Optional[Colour] = None, coverage: Optional[float] = None,
               sharpness: Optional[float] = None, straight: bool = False, rules: int = 2, cloud_scale: float = 1.0,
               detail: float = 1.0, shape_time: float = 0.0, strength: float = 8.0) -> npt.NDArray[np.uint8]: ...

def derived_seed(seed: int, index: int) -> int: ...
