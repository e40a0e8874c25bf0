// The few types of the platform's own metadata (the "Windows" assembly) that the component's
// .winmd files refer to, declared so that Mono's reader can resolve those references and decode
// the generic instances and attribute values that use them. Values as the platform defines them.
using System;
using System.Reflection;

[assembly: AssemblyVersion("255.255.255.255")]

namespace Windows.Foundation {
    public interface IAsyncOperation<TResult> { }
}

namespace Windows.Foundation.Metadata {
    public enum ThreadingModel { InvalidThreading = 0, STA = 1, MTA = 2, Both = 3 }
    public enum MarshalingType { InvalidMarshaling = 0, None = 1, Agile = 2, Standard = 3 }

    public sealed class GuidAttribute : Attribute {
        public GuidAttribute(uint a, ushort b, ushort c, byte d, byte e, byte f, byte g, byte h, byte i, byte j, byte k) { }
    }
    public sealed class VersionAttribute : Attribute {
        public VersionAttribute(uint version) { }
    }
    public sealed class ExclusiveToAttribute : Attribute {
        public ExclusiveToAttribute(Type typeName) { }
    }
    public sealed class StaticAttribute : Attribute {
        public StaticAttribute(Type type, uint version) { }
    }
    public sealed class ActivatableAttribute : Attribute {
        public ActivatableAttribute(uint version) { }
    }
    public sealed class DefaultAttribute : Attribute { }
    public sealed class ThreadingAttribute : Attribute {
        public ThreadingAttribute(ThreadingModel model) { }
    }
    public sealed class MarshalingBehaviorAttribute : Attribute {
        public MarshalingBehaviorAttribute(MarshalingType behavior) { }
    }
}
