import { useRef, type MutableRefObject } from "react";

/**
 * A ref that holds the value of the latest render, for handlers that run after
 * an await or outside React's event flow. Handlers may also write it when they
 * change the value themselves, so that a second handler in the same tick
 * already sees the change.
 */
export function useLatest<T>(value: T): MutableRefObject<T> {
  const ref = useRef(value);
  const seen = useRef(value);
  if (!Object.is(seen.current, value)) {
    seen.current = value;
    ref.current = value;
  }
  return ref;
}
