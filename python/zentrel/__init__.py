"""Zentrel's engine in Python: the model of a recording chain's analog filters and
the alignment that removes their phase shift from slow channels, on numpy arrays
and on KDR recordings. The same engine as kdr-align and the Zentrel window, so the
same settings give the same samples, bit for bit.

    import zentrel
    channels = zentrel.read("day1.kdr")
    settings = zentrel.Settings(preset=0, headstage="ac")
    aligned = zentrel.align(channels[0].samples, channels[0].rate, settings)
"""
from ._zentrel import (  # noqa: F401  (the compiled engine)
    PRESETS,
    Channel,
    ConversionError,
    Settings,
    __version__,
    align,
    chain,
    convert,
    read,
    response,
)

__all__ = ["PRESETS", "Channel", "ConversionError", "Settings", "align", "chain", "convert", "read", "response"]
