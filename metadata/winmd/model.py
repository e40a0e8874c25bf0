"""The vocabulary of the API description: what a Windows Runtime namespace publishes.

Types are named by their short name inside the namespace, or by one of the fundamental names
below; `AsyncOperation(T)` is Windows.Foundation.IAsyncOperation`1 of T.
"""
from __future__ import annotations

from dataclasses import dataclass
from typing import Optional, Tuple, Union

FUNDAMENTAL = ("Boolean", "Int32", "UInt32", "String")


@dataclass(frozen=True)
class AsyncOperation:
    result: str


TypeName = Union[str, AsyncOperation]


@dataclass(frozen=True)
class Param:
    name: str
    type: TypeName
    out: bool = False  # an out parameter before the result, passed by reference


@dataclass(frozen=True)
class Method:
    """One slot of an interface. `accessor` is "get" or "put" for a property's accessor, whose
    method name is get_X or put_X; `result` is None for a method that returns nothing."""
    name: str
    params: Tuple[Param, ...] = ()
    result: Optional[Param] = None
    accessor: Optional[str] = None

    @property
    def property_name(self) -> Optional[str]:
        return self.name[4:] if self.accessor else None


@dataclass(frozen=True)
class Enum:
    name: str
    members: Tuple[Tuple[str, int], ...]


@dataclass(frozen=True)
class Interface:
    """An interface exclusive to one runtime class, with its members in slot order (after the
    six slots of IUnknown and IInspectable)."""
    name: str
    iid: str
    exclusive_to: str
    methods: Tuple[Method, ...] = ()


@dataclass(frozen=True)
class RuntimeClass:
    """`default_interface` is None for a class of statics only; `activatable` means a default
    constructor (the factory's ActivateInstance)."""
    name: str
    default_interface: Optional[str] = None
    activatable: bool = False
    statics: Tuple[str, ...] = ()


@dataclass(frozen=True)
class Namespace:
    """One .winmd file: the namespace is its file stem. `version` goes on every type."""
    name: str
    types: Tuple[Union[Enum, Interface, RuntimeClass], ...]
    version: int = 1

    @property
    def file_name(self) -> str:
        return self.name + ".winmd"

    def find(self, name: str):
        for t in self.types:
            if t.name == name:
                return t
        raise KeyError(f"{self.name}: no type {name}")

    def full(self, name: str) -> str:
        return f"{self.name}.{name}"

    def of_kind(self, kind):
        return [t for t in self.types if isinstance(t, kind)]


# Shorthands for the description: a blocking member's result is "result", a twin's "operation",
# a property accessor's value "value", as the published ABI names them.
def method(name: str, result: Optional[TypeName], *params: Param, result_name: str = "result") -> Method:
    return Method(name, tuple(params), Param(result_name, result) if result is not None else None)


def twin(name: str, result: str, *params: Param) -> Method:
    return Method(name, tuple(params), Param("operation", AsyncOperation(result)))


def getter(property_name: str, type_: TypeName) -> Method:
    return Method("get_" + property_name, (), Param("value", type_), accessor="get")


def setter(property_name: str, type_: TypeName) -> Method:
    return Method("put_" + property_name, (Param("value", type_),), None, accessor="put")
