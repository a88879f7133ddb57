import { useLayoutEffect, useRef, useState } from "react";

/** Which ends of a sideways strip have tabs out of sight behind them. */
export interface HiddenSides {
  start: boolean;
  end: boolean;
}

/** The strips' scroll padding: a tab scrolled into view keeps this far from an edge that fades. */
export const TAB_STRIP_SCROLL_PADDING_PX = 50;

/** A mask reads only the alpha of its colours. */
const SOLID = "black";

/**
 * The strip's mask: each end that has tabs behind it fades over its outer
 * tenth; an end with nothing behind it stays solid, so the first and the last
 * tab show whole once scrolled to.
 */
export function tabStripMask({ start, end }: HiddenSides): string | undefined {
  if (!start && !end) return undefined;
  const from = start ? `transparent 0, ${SOLID} 10%` : `${SOLID} 0`;
  const to = end ? `${SOLID} 90%, transparent 100%` : `${SOLID} 100%`;
  return `linear-gradient(to right, ${from}, ${to})`;
}

/** The name of the fading ends, for a style sheet's rules: "start", "end", "both" or none. */
export function fadeName({ start, end }: HiddenSides): string | undefined {
  return start && end ? "both" : start ? "start" : end ? "end" : undefined;
}

/** Pixels of a wheel event's vertical turn, whatever unit the event counts in. */
function wheelPixels(event: WheelEvent, page: number): number {
  if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) return event.deltaY * 16;
  if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) return event.deltaY * page;
  return event.deltaY;
}

/**
 * Where the strip scrolls so that its child `index` shows whole: the scroll
 * position itself when it already does, else the nearest tab start (the
 * strip snaps to those) that shows it clear of a fading end.
 */
export function scrollToShow(strip: HTMLElement, index: number): number {
  const tab = strip.children[index] as HTMLElement | undefined;
  const current = strip.scrollLeft;
  if (!tab) return current;
  const width = strip.clientWidth;
  const max = strip.scrollWidth - width;
  if (max <= 0) return 0;
  const origin = strip.getBoundingClientRect().left - current;
  const startOf = (element: Element) => element.getBoundingClientRect().left - origin;
  const left = startOf(tab);
  const right = left + tab.getBoundingClientRect().width;
  const pad = TAB_STRIP_SCROLL_PADDING_PX;
  const clamp = (x: number) => Math.min(Math.max(x, 0), max);
  const shows = (at: number) => (at <= 0 || left >= at + pad) && (at >= max || right <= at + width - pad);
  if (shows(current)) return current;
  if (left < current + pad) return clamp(left - pad);
  const stops = Array.from(strip.children, (child) => clamp(startOf(child) - pad)).concat(max);
  return stops.filter((at) => at > current).sort((a, b) => a - b).find(shows) ?? max;
}

/**
 * A row of tabs wider than its place: it scrolls sideways, the mouse wheel
 * turns it while the pointer is over it, the selected tab is scrolled into
 * view whole, and the sides with tabs behind them are reported for the fade.
 */
export function useTabStrip<T extends HTMLElement>(selected: number) {
  const ref = useRef<T>(null);
  const [hidden, setHidden] = useState<HiddenSides>({ start: false, end: false });

  useLayoutEffect(() => {
    const strip = ref.current;
    if (!strip) return;
    const measure = () => {
      const max = strip.scrollWidth - strip.clientWidth;
      // Half a pixel either way: fractional widths never leave a whole pixel out.
      const start = max > 0.5 && strip.scrollLeft > 0.5;
      const end = max > 0.5 && strip.scrollLeft < max - 0.5;
      setHidden((was) => (was.start === start && was.end === end ? was : { start, end }));
    };
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey || Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
      const max = strip.scrollWidth - strip.clientWidth;
      const delta = wheelPixels(event, strip.clientWidth);
      const room = delta > 0 ? max - strip.scrollLeft : strip.scrollLeft;
      if (max <= 0 || room < 0.5) return;
      event.preventDefault();
      strip.scrollBy({ left: delta });
    };
    measure();
    strip.addEventListener("scroll", measure, { passive: true });
    strip.addEventListener("wheel", onWheel, { passive: false });
    let observer: ResizeObserver | undefined;
    if (typeof ResizeObserver !== "undefined") {
      observer = new ResizeObserver(measure);
      observer.observe(strip);
      for (const child of Array.from(strip.children)) observer.observe(child);
    }
    return () => {
      strip.removeEventListener("scroll", measure);
      strip.removeEventListener("wheel", onWheel);
      observer?.disconnect();
    };
  }, []);

  useLayoutEffect(() => {
    const strip = ref.current;
    if (!strip || selected < 0) return;
    const target = scrollToShow(strip, selected);
    if (Math.abs(target - strip.scrollLeft) >= 0.5) strip.scrollTo({ left: target, behavior: "smooth" });
  }, [selected]);

  return [ref, hidden] as const;
}
