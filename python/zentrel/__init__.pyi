# Type hints of the zentrel module (the compiled part is zentrel._zentrel).
from os import PathLike
from typing import Callable, Literal, Optional, Sequence, Tuple, TypedDict, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

StrPath = Union[str, PathLike[str]]
FilterType = Literal["none", "butterworth", "bessel", "elliptic"]
# (type, poles, corner in Hz), e.g. ("butterworth", 4, 170.0)
Filter = Tuple[str, int, float]

PRESETS: Tuple[str, ...]
"""The preamplifier presets' labels, by position (Settings.preset)."""

class ConversionError(RuntimeError):
    """A recording that cannot be read or converted; str() holds the path and kdr-align's message."""

class Settings:
    """The recording hardware the alignment models, as a settings profile."""

    def __init__(
        self,
        preset: Optional[int] = 0,
        highpass: Union[Filter, Tuple[str], str, None] = None,
        lowpass: Union[Filter, Tuple[str], str, None] = None,
        separator: Optional[Filter] = None,
        headstage: Literal["dc", "ac", "vlsi"] = "dc",
        breakout: bool = False,
        channels: Optional[Sequence[int]] = None,
        method: Literal["reverse", "phase"] = "reverse",
    ) -> None: ...
    @staticmethod
    def load(path: StrPath) -> Settings:
        """Reads a settings profile as kdr-align --save-settings writes it."""
    def save(self, path: StrPath) -> None:
        """Writes the profile, byte for byte as kdr-align --save-settings does."""
    @property
    def preset(self) -> Optional[int]: ...
    @property
    def highpass(self) -> Filter:
        """The preamplifier highpass in effect: (type, poles, corner in Hz)."""
    @property
    def lowpass(self) -> Filter:
        """The preamplifier lowpass in effect: (type, poles, corner in Hz)."""
    @property
    def separator(self) -> Optional[Filter]: ...
    @property
    def headstage(self) -> Literal["dc", "ac", "vlsi"]: ...
    @property
    def method(self) -> Literal["reverse", "phase"]:
        """How align and convert align the channels."""
    @property
    def breakout(self) -> bool: ...
    @property
    def channels(self) -> Optional[list[int]]:
        """Channels to align, numbered from 1 (the file's number + 1), or None."""
    def __eq__(self, other: object) -> bool: ...

class Channel:
    """One slow channel of a recording."""

    number: int
    """As the window and kdr-align number channels: the file's number + 1."""
    name: str
    rate: int
    """Samples a second, Hz."""
    first_timestamp: int
    """Time of the first sample, in ticks of the file's clock."""
    clock_rate: int
    """The file's clock, ticks a second (Hz)."""
    start: float
    """Time of the first sample, s."""
    samples: npt.NDArray[np.int16]
    """Shape (n,): recorded counts, gaps filled with zeros as a conversion gathers them."""

class Stage(TypedDict, total=False):
    stage: str
    kind: Literal["lowpass", "highpass"]
    type: Optional[str]
    poles: int
    corner: float
    """Hz."""
    coefficient: float
    """One-pole stages only."""
    sos: npt.NDArray[np.float64]
    """Shape (sections, 6): b0 b1 b2 a0 a1 a2 at the rate fs."""
    fs: float
    """The model's rate, Hz: 2 x the slow rate."""

def response(
    settings: Settings, rate: int, freqs: npt.ArrayLike
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    """(gain in dB, delay in ms) of the chain at freqs (Hz, any shape), as kdr-align --response prints them."""

def chain(settings: Settings, rate: int) -> list[Stage]:
    """The chain's stages in running order, with sos arrays (sections, 6) at fs = 2 x rate."""

@overload
def align(
    samples: npt.NDArray[np.int16], rate: int, settings: Settings, jobs: Optional[int] = None
) -> npt.NDArray[np.int16]: ...
@overload
def align(
    samples: npt.NDArray[np.float64], rate: int, settings: Settings, jobs: Optional[int] = None
) -> npt.NDArray[np.float64]: ...
def read(path: StrPath) -> list[Channel]:
    """The slow channels with samples, in header order."""

def convert(
    input: StrPath,
    output: Optional[StrPath] = None,
    settings: Settings = ...,
    record: bool = True,
    progress: Optional[Callable[[float], object]] = None,
) -> str:
    """Converts one recording as kdr-align does; returns the output's path."""
