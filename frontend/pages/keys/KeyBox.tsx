// One button's place beside the picture: its key box (a drop target), the
// restore popover, two leader lines and the dot on the picture.
import { Box, Button } from "@chakra-ui/react";
import { keyframes } from "@emotion/react";
import type { DragEvent } from "react";
import type { KeyLayout } from "../../model/types";

const dashRun = keyframes`
  from { stroke-dashoffset: 0; }
  to { stroke-dashoffset: -40; }
`;

function LeaderLine({ left, top, width, rotate, active }: { left: number; top: number; width: number; rotate?: number; active: boolean }) {
  const w = Math.round(width);
  return (
    <svg
      data-testid="leader-line"
      width={w}
      height={2}
      style={{
        position: "absolute",
        left: Math.round(left),
        top: Math.round(top),
        overflow: "visible",
        transformOrigin: "0 50%",
        transform: `rotate(${rotate ?? 0}deg)`,
        pointerEvents: "none",
      }}
    >
      <Box
        as="line"
        x1={0}
        y1={1}
        x2={w}
        y2={1}
        stroke="highlight.base"
        strokeWidth={1}
        strokeLinecap="round"
        strokeDasharray={active ? "8 10" : undefined}
        animation={active ? `${dashRun} 1.5s linear infinite` : undefined}
      />
    </svg>
  );
}

export interface KeyBoxProps {
  index: number;
  layout: KeyLayout;
  label: string;
  isSelected: boolean;
  isHovered: boolean;
  popoverOpen: boolean;
  restoreLabel: string;
  onSelect(index: number): void;
  onDrop(event: DragEvent<HTMLElement>, index: number): void;
  onHover(index: number | null): void;
  onRestore(index: number): void;
}

export function KeyBox({
  index,
  layout,
  label,
  isSelected,
  isHovered,
  popoverOpen,
  restoreLabel,
  onSelect,
  onDrop,
  onHover,
  onRestore,
}: KeyBoxProps) {
  const active = isSelected || isHovered;
  const side = layout.keyLeft != null ? { left: `${layout.keyLeft}px` } : { right: `${layout.keyRight ?? 0}px` };
  return (
    <>
      <LeaderLine left={layout.line1Left} top={layout.line1Top} width={layout.line1Width} rotate={layout.line1Rotate} active={active} />
      <LeaderLine left={layout.line2Left} top={layout.line2Top} width={layout.line2Width} rotate={layout.line2Rotate} active={active} />
      <Box
        data-testid="key-dot"
        position="absolute"
        left={`${Math.round(layout.keyDotLeft)}px`}
        top={`${Math.round(layout.keyDotTop)}px`}
        w="12px"
        h="12px"
        borderRadius="50%"
        border="1px solid"
        borderColor={active ? "highlight.base" : "accent.base"}
        bg={active ? "highlight.base" : "accent.base"}
        transition="all 300ms"
        pointerEvents="none"
      />
      <Box
        position="absolute"
        top={`${layout.keyTop}px`}
        {...side}
        zIndex={isHovered ? 10 : 1}
        onMouseEnter={() => onHover(index)}
        onMouseLeave={() => onHover(null)}
      >
        <Box
          data-testid="key-box"
          data-index={index}
          data-selected={isSelected || undefined}
          data-hovered={isHovered || undefined}
          h="40px"
          lineHeight="40px"
          borderRadius="8px"
          bg="accent.base"
          fontSize="14px"
          fontWeight={isSelected ? 700 : 400}
          color={active ? "fg.panel" : "fg.dark"}
          textAlign="center"
          whiteSpace="nowrap"
          overflow="hidden"
          px="16px"
          cursor="pointer"
          transform={isHovered ? "scale(1.1)" : "scale(1)"}
          transition="transform 0.2s ease-in-out"
          onClick={() => onSelect(index)}
          onDragEnter={(event: DragEvent<HTMLElement>) => event.preventDefault()}
          onDragOver={(event: DragEvent<HTMLElement>) => {
            event.preventDefault();
            event.dataTransfer.dropEffect = "copy";
          }}
          onDrop={(event: DragEvent<HTMLElement>) => {
            event.preventDefault();
            onDrop(event, index);
          }}
        >
          {label}
        </Box>
        {popoverOpen ? (
          // Below the box; the pointer stays inside this wrapper on its way to the button.
          <Box position="absolute" top="100%" left="50%" transform="translateX(-50%)" pt="6px" data-testid="restore-popover">
            <Button
              w="120px"
              h="auto"
              minH="32px"
              fontSize="14px"
              fontWeight={400}
              variant="keyRestore"
              borderRadius="8px"
              onClick={(event) => {
                event.stopPropagation();
                onRestore(index);
              }}
            >
              {restoreLabel}
            </Button>
          </Box>
        ) : null}
      </Box>
    </>
  );
}
