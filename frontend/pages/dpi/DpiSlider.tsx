// The DPI slider between "Slow" and "Fast": values while dragging, the final one when let go.
import { Flex, Slider, SliderMark, SliderThumb, SliderTrack, Text } from "@chakra-ui/react";
import { useRef, type KeyboardEvent } from "react";
import type { DpiConfig } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { SHADOWS } from "../../app/theme";

export interface DpiSliderProps {
  curDpiValue: number;
  dpiConfig: DpiConfig;
  onDpiValueChanging(value: number): void;
  onDpiValueChange(value: number): void;
}

/** The keys with which the focused slider moves. */
const MOVING_KEYS = new Set(["ArrowRight", "ArrowUp", "ArrowLeft", "ArrowDown", "PageUp", "PageDown", "Home", "End"]);

export function DpiSlider({ curDpiValue, dpiConfig, onDpiValueChanging, onDpiValueChange }: DpiSliderProps) {
  const { t } = useAppTranslation();
  // The toolkit reports the end of a pointer drag; the end of a key press is
  // taken from the key's release, so that each press commits exactly once.
  const dragging = useRef(false);
  const onKeyUp = (event: KeyboardEvent<HTMLElement>) => {
    if (MOVING_KEYS.has(event.key)) onDpiValueChange(curDpiValue);
  };
  return (
    <Flex align="center" justify="center" gap="16px" color="fg.figure">
      <Text fontWeight="bold" fontSize="18px">
        {t("slow")}
      </Text>
      <Slider
        data-testid="dpi-slider"
        aria-label="DPI"
        value={curDpiValue}
        min={dpiConfig.min}
        max={dpiConfig.max}
        step={dpiConfig.dpi_step}
        w="600px"
        h="30px"
        focusThumbOnChange={false}
        onChange={onDpiValueChanging}
        onChangeStart={() => {
          dragging.current = true;
        }}
        onChangeEnd={(value) => {
          if (!dragging.current) return;
          dragging.current = false;
          onDpiValueChange(value);
        }}
      >
        {dpiConfig.sliderMarks.map((mark) => (
          <SliderMark key={mark} value={mark} mt="-30px" ml="-10px" fontSize="14px" color="fg.figure" whiteSpace="nowrap">
            {mark}
          </SliderMark>
        ))}
        <SliderTrack h="24px" borderRadius="full" bg="highlight.base" />
        <SliderThumb
          boxSize="24px"
          bg="surface.inverse"
          border="none"
          boxShadow={SHADOWS.sliderThumb}
          cursor="grab"
          _hover={{ boxShadow: SHADOWS.sliderThumbRaised }}
          _active={{ boxShadow: SHADOWS.sliderThumbRaised, cursor: "grabbing" }}
          _focusVisible={{ boxShadow: SHADOWS.sliderThumbRaised }}
          onKeyUp={onKeyUp}
        />
      </Slider>
      <Text fontWeight="bold" fontSize="18px">
        {t("fast")}
      </Text>
    </Flex>
  );
}
