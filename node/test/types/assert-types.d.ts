// Type-level assertions for the consumer files. A global script, so that the
// CommonJS and the ESM consumer can both use it without importing anything.

/** True only when A and B are the same type; `any` equals nothing but `any`. */
type Equal<A, B> =
  (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2 ? true : false;

/** Fails to type-check unless its type argument is `true`. */
declare function expectType<T extends true>(): void;
