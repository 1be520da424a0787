"""The type hints (zentrel/__init__.pyi) name what the module has, and every
function documents its units and shapes."""
import ast
import pathlib

import zentrel

STUB = pathlib.Path(zentrel.__file__).with_name("__init__.pyi")


def stub_names():
    tree = ast.parse(STUB.read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
    return names


def test_stub_and_module_name_the_same_things():
    hinted = {n for n in stub_names() if not n.startswith("_")} - {"Stage"}
    assert hinted == set(zentrel.__all__)
    classes = {n: node for n, node in stub_names().items() if isinstance(node, ast.ClassDef)}
    for name in ("Settings", "Channel"):
        members = {m.name if isinstance(m, ast.FunctionDef) else getattr(m, "target", m).id
                   for m in classes[name].body if isinstance(m, (ast.FunctionDef, ast.AnnAssign))}
        public = {m for m in dir(getattr(zentrel, name)) if not m.startswith("_")}
        assert public == members - {"__init__", "__eq__"}, name


def test_every_function_documents_units_and_shapes():
    for name, words in [("align", ["int16", "float64", "(channels, n)", "Hz"]),
                        ("response", ["dB", "milliseconds", "Hz", "shape"]),
                        ("chain", ["(sections, 6)", "Hz"]),
                        ("read", ["int16", "(n,)", "Hz"]),
                        ("convert", ["fraction", "KeyboardInterrupt"])]:
        doc = getattr(zentrel, name).__doc__
        for word in words:
            assert word in doc, f"{name}: {word}"
