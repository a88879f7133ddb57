// The steps of a macro in a wrapping row, and the recorder under them.
import { Box, Button, Flex, Icon } from "@chakra-ui/react";
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import type { MacroAction } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { roleColor } from "../../app/theme";
import { InsertActionMenu } from "./InsertActionMenu";
import { MacroActionRow } from "./MacroActionRow";
import { isOnControl, RECORDER_CONTROL_ATTRIBUTE, recordEvent, type RecordedEvent, type RecordedEventType } from "./recorder";
import { RecordingContext } from "./recording";
import { stepFromRequest, stepKey, type InsertRequest } from "./steps";

export interface MacroActionListProps {
  actions: MacroAction[];
  /** The standard delay in ms, and its switch. */
  delay: number;
  useDelay: boolean;
  onChange(steps: MacroAction[]): void;
  onRecord(on: boolean): void;
}

const RECORDED_EVENTS: readonly RecordedEventType[] = ["keydown", "keyup", "mousedown", "mouseup"];

function PlayIcon() {
  return (
    <Icon viewBox="0 0 24 24" boxSize="18px">
      <path d="M8 5v14l11-7Z" fill={roleColor("fg.onDark")} />
    </Icon>
  );
}

function StopIcon() {
  return (
    <Icon viewBox="0 0 24 24" boxSize="18px">
      <rect x="6" y="6" width="12" height="12" rx="1.5" fill={roleColor("fg.onDark")} />
    </Icon>
  );
}

function asRecorded(event: Event): RecordedEvent {
  if (event instanceof KeyboardEvent) {
    return { type: event.type as RecordedEventType, timeStamp: event.timeStamp, code: event.code, key: event.key, repeat: event.repeat };
  }
  const mouse = event as globalThis.MouseEvent;
  return { type: event.type as RecordedEventType, timeStamp: event.timeStamp, button: mouse.button, onControl: isOnControl(event.target) };
}

export function MacroActionList({ actions, delay, useDelay, onChange, onRecord }: MacroActionListProps) {
  const { t } = useAppTranslation();
  const [recording, setRecording] = useState(false);
  const [hoverAction, setHoverAction] = useState(-1);

  // The handlers below outlive renders; they read the newest list and settings.
  const latest = useRef({ actions, delay, useDelay, onChange });
  latest.current = { actions, delay, useDelay, onChange };
  const base = useRef(0);

  const report = useCallback((steps: MacroAction[]) => {
    latest.current.actions = steps;
    latest.current.onChange(steps);
  }, []);

  const insertAction = useCallback(
    (request: InsertRequest, index: number) => {
      const steps = [...latest.current.actions];
      steps.splice(index, 0, stepFromRequest(request));
      report(steps);
    },
    [report],
  );
  const removeAction = useCallback(
    (index: number) => report(latest.current.actions.filter((_step, i) => i !== index)),
    [report],
  );
  const changeAction = useCallback(
    (step: MacroAction, index: number) => report(latest.current.actions.map((current, i) => (i === index ? step : current))),
    [report],
  );

  useEffect(() => {
    if (!recording) return;
    const onEvent = (event: Event) => {
      event.preventDefault();
      const { actions: steps, delay: standard, useDelay: on } = latest.current;
      const result = recordEvent(steps, asRecorded(event), base.current, { useDelay: on, delay: standard });
      if (!result) return;
      base.current = result.base;
      report(result.steps);
    };
    for (const name of RECORDED_EVENTS) document.addEventListener(name, onEvent, true);
    return () => {
      for (const name of RECORDED_EVENTS) document.removeEventListener(name, onEvent, true);
    };
  }, [recording, report]);

  useEffect(() => {
    const block = (event: Event) => event.preventDefault();
    window.addEventListener("contextmenu", block);
    return () => window.removeEventListener("contextmenu", block);
  }, []);

  const toggleRecording = (event: MouseEvent<HTMLButtonElement>) => {
    if (recording) {
      setRecording(false);
      onRecord(false);
      return;
    }
    base.current = event.timeStamp;
    setRecording(true);
    onRecord(true);
  };

  return (
    <RecordingContext.Provider value={recording}>
      <Box data-testid="macro-action-list" data-recording={recording || undefined} maxH="80vh" overflowY="auto" pt="3rem" pb="1.5rem">
        <Flex wrap="wrap" mx="2rem" columnGap="0.25rem" rowGap="3rem" align="center">
          {actions.length === 0 ? (
            <InsertActionMenu data-testid="insert-first" onInsert={(request) => insertAction(request, 0)} isDisabled={recording} />
          ) : (
            actions.map((action, index) => (
              <MacroActionRow
                key={stepKey(action)}
                index={index}
                action={action}
                actions={actions}
                hoverAction={hoverAction}
                setHoverAction={setHoverAction}
                insertAction={insertAction}
                removeAction={removeAction}
                changeAction={changeAction}
                onChange={report}
              />
            ))
          )}
        </Flex>
        <Flex justify="center" mt="3rem">
          <Button
            data-testid="record-button"
            {...{ [RECORDER_CONTROL_ATTRIBUTE]: true }}
            data-recording={recording || undefined}
            w="140px"
            h="56px"
            borderRadius="8px"
            variant={recording ? "recording" : "record"}
            leftIcon={recording ? <StopIcon /> : <PlayIcon />}
            onClick={toggleRecording}
          >
            {recording ? t("stopRecording") : actions.length === 0 ? t("startRecording") : t("continueRecording")}
          </Button>
        </Flex>
      </Box>
    </RecordingContext.Provider>
  );
}
