# SPDX-License-Identifier: MIT
# Types of the cloudgen package, for type checkers and editors.
from typing import Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
INTERFACE_VERSION: int
MIN_SIZE: int
MAX_SIZE: int
MAX_ROUGHNESS: float
MAX_CLOUD_SCALE: float
MIN_CLOUD_SCALE: float
MIN_DETAIL: float
MAX_DETAIL: float
MAX_NORMAL_STRENGTH: float
RULES_1_1: int
RULES_CURRENT: int

class Mode:
    """The three kinds of cloud, named by how they look; usable as an int."""
    DENSE_BANKS: Mode
    BROKEN_PUFFS: Mode
    SOFT_HAZE: Mode
    def __init__(self, value: int) -> None: ...
    def __int__(self) -> int: ...
    def __index__(self) -> int: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...

def generate(
    size: int = 256,
    mode: Union[Mode, int] = 0,
    seed: int = 0,
    seamless: bool = False,
    roughness: float = 8.0,
    color: Optional[Tuple[int, int, int]] = None,
    coverage: Optional[float] = None,
    sharpness: Optional[float] = None,
    straight_alpha: bool = False,
    rules: int = 2,
    cloud_scale: float = 1.0,
    detail: float = 1.0,
    shape_time: float = 0.0,
    *,
    colour: Optional[Tuple[int, int, int]] = None,
    out: Optional[npt.NDArray[np.uint8]] = None,
) -> npt.NDArray[np.uint8]: ...
def normal_map(
    size: int = 256,
    mode: Union[Mode, int] = 0,
    seed: int = 0,
    seamless: bool = False,
    roughness: float = 8.0,
    color: Optional[Tuple[int, int, int]] = None,
    coverage: Optional[float] = None,
    sharpness: Optional[float] = None,
    straight_alpha: bool = False,
    rules: int = 2,
    cloud_scale: float = 1.0,
    detail: float = 1.0,
    shape_time: float = 0.0,
    strength: float = 8.0,
    *,
    colour: Optional[Tuple[int, int, int]] = None,
) -> npt.NDArray[np.uint8]: ...
def density16(
    size: int = 256,
    mode: Union[Mode, int] = 0,
    seed: int = 0,
    seamless: bool = False,
    roughness: float = 8.0,
    color: Optional[Tuple[int, int, int]] = None,
    coverage: Optional[float] = None,
    sharpness: Optional[float] = None,
    straight_alpha: bool = False,
    rules: int = 2,
    cloud_scale: float = 1.0,
    detail: float = 1.0,
    shape_time: float = 0.0,
    *,
    colour: Optional[Tuple[int, int, int]] = None,
    out: Optional[npt.NDArray[np.uint16]] = None,
) -> npt.NDArray[np.uint16]: ...
def density_float(
    size: int = 256,
    mode: Union[Mode, int] = 0,
    seed: int = 0,
    seamless: bool = False,
    roughness: float = 8.0,
    color: Optional[Tuple[int, int, int]] = None,
    coverage: Optional[float] = None,
    sharpness: Optional[float] = None,
    straight_alpha: bool = False,
    rules: int = 2,
    cloud_scale: float = 1.0,
    detail: float = 1.0,
    shape_time: float = 0.0,
    *,
    colour: Optional[Tuple[int, int, int]] = None,
    out: Optional[npt.NDArray[np.float32]] = None,
) -> npt.NDArray[np.float32]: ...
def derived_seed(seed: int, index: int) -> int: ...
def bytes_for(size: int) -> int: ...
