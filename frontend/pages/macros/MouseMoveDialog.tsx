// The dialog that enters a mouse move: distance and direction per axis, and
// the delay. Every opening starts from its inputs again.
import {
  Button,
  Flex,
  Input,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Text,
} from "@chakra-ui/react";
import { useEffect, useState, type ChangeEvent } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { SegmentedControl } from "./SegmentedControl";
import {
  confirmMove,
  DEFAULT_MOVE_TEXT,
  moveDelayField,
  moveDelayFieldOnBlur,
  moveDistanceField,
  moveFieldsFrom,
  MOVE_DELAY_MAX_MS,
  MOVE_DELAY_MIN_MS,
  MOVE_DISTANCE_MAX,
  type MoveFields,
  type XDirection,
  type YDirection,
} from "./steps";

export interface MouseMoveDialogProps {
  isOpen: boolean;
  onClose(): void;
  onConfirm(moveText: string, delay: number): void;
  initialWebCode?: string;
  initialDelay?: number;
}

export function MouseMoveDialog({ isOpen, onClose, onConfirm, initialWebCode = DEFAULT_MOVE_TEXT, initialDelay }: MouseMoveDialogProps) {
  const { t } = useAppTranslation();
  const [fields, setFields] = useState<MoveFields>(() => moveFieldsFrom(initialWebCode, initialDelay));

  // Set afresh at each opening and whenever the inputs change while open.
  useEffect(() => {
    if (isOpen) setFields(moveFieldsFrom(initialWebCode, initialDelay));
  }, [isOpen, initialWebCode, initialDelay]);

  const change = (patch: Partial<MoveFields>) => setFields((current) => ({ ...current, ...patch }));

  const confirm = () => {
    const move = confirmMove(fields);
    onConfirm(move.webCode, move.delay);
    onClose();
  };

  return (
    <Modal isOpen={isOpen} onClose={onClose} isCentered size="md">
      <ModalOverlay bg="surface.overlay" backdropFilter="blur(6px)" />
      <ModalContent data-testid="move-dialog" bg="surface.dark" color="fg.onDark" border="1px solid" borderColor="border.dark">
        <ModalHeader>{t("insertMouseMove")}</ModalHeader>
        <ModalCloseButton data-testid="move-dialog-close" />
        <ModalBody display="flex" flexDirection="column" gap="16px">
          <Flex direction="column" gap="8px">
            <Text>{t("moveX")}</Text>
            <Flex gap="12px" align="center">
              <Input
                data-testid="move-x"
                type="number"
                min={0}
                max={MOVE_DISTANCE_MAX}
                w="4.5rem"
                textAlign="center"
                value={fields.x}
                onChange={(event: ChangeEvent<HTMLInputElement>) => change({ x: moveDistanceField(event.target.value) })}
                variant="darkField"
              />
              <SegmentedControl<XDirection>
                data-testid="move-x-direction"
                value={fields.xDir}
                onChange={(xDir) => change({ xDir })}
                options={[
                  { value: "right", label: t("right") },
                  { value: "left", label: t("left") },
                ]}
              />
            </Flex>
          </Flex>
          <Flex direction="column" gap="8px">
            <Text>{t("moveY")}</Text>
            <Flex gap="12px" align="center">
              <Input
                data-testid="move-y"
                type="number"
                min={0}
                max={MOVE_DISTANCE_MAX}
                w="4.5rem"
                textAlign="center"
                value={fields.y}
                onChange={(event: ChangeEvent<HTMLInputElement>) => change({ y: moveDistanceField(event.target.value) })}
                variant="darkField"
              />
              <SegmentedControl<YDirection>
                data-testid="move-y-direction"
                value={fields.yDir}
                onChange={(yDir) => change({ yDir })}
                options={[
                  { value: "down", label: t("down") },
                  { value: "up", label: t("up") },
                ]}
              />
            </Flex>
          </Flex>
          <Flex direction="column" gap="8px">
            <Text>{t("delayMs")}</Text>
            <Input
              data-testid="move-delay"
              type="number"
              min={MOVE_DELAY_MIN_MS}
              max={MOVE_DELAY_MAX_MS}
              placeholder="10"
              maxW="11rem"
              textAlign="left"
              value={fields.delay}
              onChange={(event: ChangeEvent<HTMLInputElement>) => change({ delay: moveDelayField(event.target.value) })}
              onBlur={() => setFields((current) => ({ ...current, delay: moveDelayFieldOnBlur(current.delay) }))}
              variant="darkField"
            />
          </Flex>
        </ModalBody>
        <ModalFooter gap="12px">
          <Button data-testid="move-cancel" variant="outlineOnDark" onClick={onClose}>
            {t("cancel")}
          </Button>
          <Button data-testid="move-confirm" variant="confirm" onClick={confirm}>
            {t("confirm")}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
